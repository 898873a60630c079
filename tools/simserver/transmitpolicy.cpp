#include "transmitpolicy.h"

std::optional<TransmitPolicy> TransmitPolicy::parse(const QString& text)
{
    TransmitPolicy policy;
    if (text == QLatin1String("no")) {
        policy.kind_ = Kind::Nobody;
        return policy;
    }
    if (text == QLatin1String("yes"))
        return policy;
    const int colon = text.indexOf(QLatin1Char(':'));
    if (colon <= 0 || colon == text.size() - 1)
        return std::nullopt;
    policy.kind_ = Kind::WithPassword;
    policy.user_ = text.left(colon);
    policy.password_ = text.mid(colon + 1);
    if (policy.user_.contains(QLatin1Char(' ')) || policy.password_.contains(QLatin1Char(' ')))
        return std::nullopt;
    return policy;
}

bool TransmitPolicy::allows(const QString& user, const QString& password) const
{
    switch (kind_) {
    case Kind::Nobody:
        return false;
    case Kind::Everybody:
        return true;
    case Kind::WithPassword:
        return user == user_ && password == password_;
    }
    return false;
}
