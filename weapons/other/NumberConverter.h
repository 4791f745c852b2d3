// NumberConverter: numbers as rich text for labels whose sprite sheet holds the ten digits.
#pragma once

#include <string>

namespace rd {

class NumberConverter {
public:
    /// `num` in decimal with every digit written as a sprite tag ("<sprite=9>"); a sign is
    /// dropped, so -5 gives "<sprite=5>".
    static std::string ConvertNumberToString(int num);
};

}  // namespace rd
