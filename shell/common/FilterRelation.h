#pragma once

// The relations a find window offers, in the order its relation list shows
// them; the lookup browser and the base-information windows share them.
namespace FilterRelation {

enum Relation { Equal, Greater, GreaterEqual, Less, LessEqual, NotEqual, Contains };

template <typename T>
inline bool holds(int relation, const T &a, const T &b)
{
    switch (relation) {
    case Equal: return a == b;
    case Greater: return a > b;
    case GreaterEqual: return a >= b;
    case Less: return a < b;
    case LessEqual: return a <= b;
    case NotEqual: return a != b;
    default: return false;
    }
}

} // namespace FilterRelation
