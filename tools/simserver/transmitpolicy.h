#pragma once

#include <QString>
#include <optional>

// Who may transmit, as a real server is configured: nobody ("no"), every
// client ("yes"), or a client that names the user and password ("op:secret";
// QtRadio sends them after "mox on", the native protocol has no field for
// them, so its clients may not transmit then).
class TransmitPolicy {
public:
    enum class Kind { Nobody, Everybody, WithPassword };

    // "no", "yes" or "user:password"; none for anything else.
    static std::optional<TransmitPolicy> parse(const QString& text);

    Kind kind() const { return policyKind; }
    // A key request carrying user and password (both empty: none given).
    bool allows(const QString& user, const QString& password) const;
    // What a QtRadio server answers to "q-server": Y (everybody), P (with
    // user and password) or N (nobody).
    char serverLetter() const;
    // Whether this user may transmit at all ("q-cantx"); the password is
    // checked only with "mox on".
    bool allowsUser(const QString& user) const;

private:
    Kind policyKind = Kind::Everybody;
    QString policyUser;
    QString policyPassword;
};
