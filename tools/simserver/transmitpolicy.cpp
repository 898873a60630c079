/*
 * Parses a transmit setting into one of three kinds. It then answers what sessions ask of it:
 * whether a key request passes, which letter a server reports, and whether a user may transmit at
 * all.
 */
#include "transmitpolicy.h"

std::optional<TransmitPolicy> TransmitPolicy::parse(const QString& text)
{
    // A default policy is Everybody, which "yes" returns unchanged.
    TransmitPolicy policy;
    if (text == QLatin1String("no")) {
        policy.policyKind = Kind::Nobody;
        return policy;
    }
    if (text == QLatin1String("yes"))
        return policy;
    const int colon = text.indexOf(QLatin1Char(':'));
    // Rejects a missing colon, an empty user (":x") and an empty password ("op:"). "op:a:b" splits
    // at the first colon, giving the password "a:b".
    if (colon <= 0 || colon == text.size() - 1)
        return std::nullopt;
    policy.policyKind = Kind::WithPassword;
    policy.policyUser = text.left(colon);
    policy.policyPassword = text.mid(colon + 1);
    // A space in either part makes the whole setting invalid.
    if (policy.policyUser.contains(QLatin1Char(' ')) || policy.policyPassword.contains(QLatin1Char(' ')))
        return std::nullopt;
    return policy;
}

bool TransmitPolicy::allows(const QString& user, const QString& password) const
{
    switch (policyKind) {
    case Kind::Nobody:
        return false;
    case Kind::Everybody:
        return true;
    case Kind::WithPassword:
        return user == policyUser && password == policyPassword;
    }
    // Reached only for a value outside the three kinds.
    return false;
}

char TransmitPolicy::serverLetter() const
{
    switch (policyKind) {
    case Kind::Nobody:
        return 'N';
    case Kind::Everybody:
        return 'Y';
    case Kind::WithPassword:
        return 'P';
    }
    return 'N';
}

bool TransmitPolicy::allowsUser(const QString& user) const
{
    // As a real server answers: no for an empty user name, whatever the
    // policy (a client without a name must go by the policy and its role).
    if (user.isEmpty())
        return false;
    // Everybody passes any non-empty user. WithPassword needs the user to match, and the password
    // is not looked at here.
    return policyKind == Kind::Everybody || (policyKind == Kind::WithPassword && user == policyUser);
}
