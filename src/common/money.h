#pragma once
#include <QString>
#include <QVariant>
#include <compare>
#include <cstdint>
#include <optional>

// A money amount in ten-thousandths (four decimals), exact. Columns hold
// NUMERIC(19,4); values travel to and from the database as decimal text.
class Money
{
public:
    constexpr Money() = default;
    static constexpr Money fromUnits(std::int64_t tenThousandths) { Money m; m.m_units = tenThousandths; return m; }
    static constexpr Money fromYuan(std::int64_t yuan) { return fromUnits(yuan * 10000); }

    // Parses "123", "-12.5", "0.0001", " 7.25 "; more than four decimals are
    // rounded half away from zero. nullopt for anything that is not a number.
    static std::optional<Money> parse(const QString &text);
    // From a database value (decimal text, integer or double); Null gives 0.
    static Money fromVariant(const QVariant &v);

    constexpr std::int64_t units() const { return m_units; }
    constexpr bool isZero() const { return m_units == 0; }
    constexpr bool isNegative() const { return m_units < 0; }
    constexpr Money abs() const { return fromUnits(m_units < 0 ? -m_units : m_units); }

    // Rounded half away from zero to the given number of decimals (0..4).
    Money rounded(int decimals) const;
    // Decimal text with exactly `decimals` places ("#0.00" for 2), rounding.
    QString toString(int decimals = 2) const;
    // The full four-decimal text for binding ("12.3400").
    QString toSqlText() const { return toString(4); }
    QVariant toVariant() const { return toSqlText(); }

    constexpr Money operator+(Money o) const { return fromUnits(m_units + o.m_units); }
    constexpr Money operator-(Money o) const { return fromUnits(m_units - o.m_units); }
    constexpr Money operator-() const { return fromUnits(-m_units); }
    constexpr Money &operator+=(Money o) { m_units += o.m_units; return *this; }
    constexpr Money &operator-=(Money o) { m_units -= o.m_units; return *this; }
    // Times a whole count (months, pieces).
    constexpr Money operator*(std::int64_t n) const { return fromUnits(m_units * n); }
    constexpr auto operator<=>(const Money &) const = default;

private:
    std::int64_t m_units = 0;
};
