#pragma once
#include <QString>
#include <QVariant>
#include <compare>
#include <cstdint>
#include <optional>
#include <stdexcept>

// A money amount in ten-thousandths (four decimals), exact. Columns hold
// NUMERIC(19,4); values travel to and from the database as decimal text.
//
// The range is ±922 337 203 685 477.5807 (the 64-bit count of
// ten-thousandths). Nothing wraps: an amount beyond it is refused. The
// forms that return an optional (parse, tryFromYuan, tryFromVariant,
// tryRounded) answer nullopt; the forms that return a Money (fromYuan,
// fromVariant, rounded, the arithmetic) throw Money::RangeError, and
// db::Row::money turns that into a db::Error, which windows already show.
class Money
{
public:
    class RangeError : public std::range_error
    {
    public:
        using std::range_error::range_error;
    };

    static constexpr std::int64_t kMaxUnits = INT64_MAX;
    static constexpr Money max() { return raw(kMaxUnits); }
    static constexpr Money min() { return raw(-kMaxUnits); }

    constexpr Money() = default;
    // Throws RangeError for the one count beyond the range (INT64_MIN).
    static constexpr Money fromUnits(std::int64_t tenThousandths)
    {
        if (tenThousandths < -kMaxUnits)
            throw RangeError("money amount out of range");
        return raw(tenThousandths);
    }
    // Throws RangeError beyond the range; tryFromYuan answers nullopt.
    static constexpr Money fromYuan(std::int64_t yuan)
    {
        if (const auto m = tryFromYuan(yuan))
            return *m;
        throw RangeError("money amount out of range");
    }
    static constexpr std::optional<Money> tryFromYuan(std::int64_t yuan)
    {
        if (yuan > kMaxUnits / 10000 || yuan < -(kMaxUnits / 10000))
            return std::nullopt;
        return raw(yuan * 10000);
    }

    // Parses "123", "-12.5", "0.0001", " 7.25 "; more than four decimals are
    // rounded half away from zero. nullopt for anything that is not a number
    // and for a number beyond the range.
    static std::optional<Money> parse(const QString &text);
    // From a database value (decimal text, integer or double); Null and a
    // text that is no number give 0. Throws RangeError beyond the range.
    static Money fromVariant(const QVariant &v);
    // The same, but nullopt for a value beyond the range or no number.
    static std::optional<Money> tryFromVariant(const QVariant &v);

    constexpr std::int64_t units() const { return m_units; }
    constexpr bool isZero() const { return m_units == 0; }
    constexpr bool isNegative() const { return m_units < 0; }
    constexpr Money abs() const { return raw(m_units < 0 ? -m_units : m_units); }

    // Rounded half away from zero to the given number of decimals (0..4).
    // Throws RangeError when the rounded amount is beyond the range;
    // tryRounded answers nullopt.
    Money rounded(int decimals) const;
    std::optional<Money> tryRounded(int decimals) const;
    // Decimal text with exactly `decimals` places ("#0.00" for 2), rounding.
    // Never fails, also where the rounded amount is beyond the range.
    QString toString(int decimals = 2) const;
    // The full four-decimal text for binding ("12.3400").
    QString toSqlText() const { return toString(4); }
    QVariant toVariant() const { return toSqlText(); }

    // The arithmetic throws RangeError instead of wrapping.
    constexpr Money operator+(Money o) const
    {
        std::int64_t r = 0;
        const bool ok = !__builtin_add_overflow(m_units, o.m_units, &r);
        return checked(ok, r);
    }
    constexpr Money operator-(Money o) const
    {
        std::int64_t r = 0;
        const bool ok = !__builtin_sub_overflow(m_units, o.m_units, &r);
        return checked(ok, r);
    }
    constexpr Money operator-() const { return raw(-m_units); }
    constexpr Money &operator+=(Money o) { return *this = *this + o; }
    constexpr Money &operator-=(Money o) { return *this = *this - o; }
    // Times a whole count (months, pieces).
    constexpr Money operator*(std::int64_t n) const
    {
        std::int64_t r = 0;
        const bool ok = !__builtin_mul_overflow(m_units, n, &r);
        return checked(ok, r);
    }
    constexpr auto operator<=>(const Money &) const = default;

private:
    static constexpr Money raw(std::int64_t units) { Money m; m.m_units = units; return m; }
    static constexpr Money checked(bool ok, std::int64_t units)
    {
        if (!ok || units < -kMaxUnits)
            throw RangeError("money amount out of range");
        return raw(units);
    }

    std::int64_t m_units = 0;
};
