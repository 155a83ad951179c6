// SPDX-License-Identifier: MIT
#ifndef DOTREL_ROMS_SED1278F_0B_H
#define DOTREL_ROMS_SED1278F_0B_H

// Epson's SED1278F-0B: which character each code shows is what LCDd's hd44780 driver sends there
// through its sed1278f_0b map (LCDproc 0.5.9, server/drivers/hd44780-charmap.h). Each glyph is
// that of the same character in our ROM A02, in A02's rows, one row lower than A00's. The codes
// that map leaves open show the glyph the WS0010's FT11 has there, moved to A02's rows, and map
// no text where their character is only a guess.

#include "romcell.h"

namespace uDotrel {

inline constexpr RomCell kSed1278f0b[] = {
    {0x20, "00000000000000000000", u" "},        // U+0020 (A02 0x20)
    {0x21, "00040404040000040000", u"!"},        // ! (A02 0x21)
    {0x22, "000A0A0A000000000000", u""},         // no character (perhaps "), glyph of WS0010 FT11 0x22
    {0x23, "000A0A1F0A1F0A0A0000", u"#"},        // # (A02 0x23)
    {0x24, "00040F140E051E040000", u"$"},        // $ (A02 0x24)
    {0x25, "00181902040813030000", u"%"},        // % (A02 0x25)
    {0x26, "000C12140815120D0000", u"&"},        // & (A02 0x26)
    {0x27, "000C0408000000000000", u"'"},        // ' (A02 0x27)
    {0x28, "00020408080804020000", u"("},        // ( (A02 0x28)
    {0x29, "00080402020204080000", u")"},        // ) (A02 0x29)
    {0x2A, "000004150E1504000000", u"*"},        // * (A02 0x2A)
    {0x2B, "000004041F0404000000", u"+"},        // + (A02 0x2B)
    {0x2C, "00000000000C04080000", u","},        // , (A02 0x2C)
    {0x2D, "000000001F0000000000", u"-"},        // - (A02 0x2D)
    {0x2E, "0000000000000C0C0000", u"."},        // . (A02 0x2E)
    {0x2F, "00000102040810000000", u"/"},        // / (A02 0x2F)
    {0x30, "000E11131519110E0000", u"0"},        // 0 (A02 0x30)
    {0x31, "00040C040404040E0000", u"1"},        // 1 (A02 0x31)
    {0x32, "000E11010204081F0000", u"2"},        // 2 (A02 0x32)
    {0x33, "001F02040201110E0000", u"3"},        // 3 (A02 0x33)
    {0x34, "0002060A121F02020000", u"4"},        // 4 (A02 0x34)
    {0x35, "001F101E0101110E0000", u"5"},        // 5 (A02 0x35)
    {0x36, "000608101E11110E0000", u"6"},        // 6 (A02 0x36)
    {0x37, "001F1101020404040000", u"7"},        // 7 (A02 0x37)
    {0x38, "000E11110E11110E0000", u"8"},        // 8 (A02 0x38)
    {0x39, "000E11110F01020C0000", u"9"},        // 9 (A02 0x39)
    {0x3A, "00000C0C000C0C000000", u":"},        // : (A02 0x3A)
    {0x3B, "00000C0C000C04080000", u";"},        // ; (A02 0x3B)
    {0x3C, "00020408100804020000", u"<"},        // < (A02 0x3C)
    {0x3D, "0000001F001F00000000", u"="},        // = (A02 0x3D)
    {0x3E, "00080402010204080000", u">"},        // > (A02 0x3E)
    {0x3F, "000E1101020400040000", u"?"},        // ? (A02 0x3F)
    {0x40, "000E11010D15150E0000", u"@"},        // @ (A02 0x40)
    {0x41, "00040A11111F11110000", u"A"},        // A (A02 0x41)
    {0x42, "001E11111E11111E0000", u"B"},        // B (A02 0x42)
    {0x43, "000E11101010110E0000", u"C"},        // C (A02 0x43)
    {0x44, "001C12111111121C0000", u"D"},        // D (A02 0x44)
    {0x45, "001F10101E10101F0000", u"E"},        // E (A02 0x45)
    {0x46, "001F10101E1010100000", u"F"},        // F (A02 0x46)
    {0x47, "000E11101711110F0000", u"G"},        // G (A02 0x47)
    {0x48, "001111111F1111110000", u"H"},        // H (A02 0x48)
    {0x49, "000E04040404040E0000", u"I"},        // I (A02 0x49)
    {0x4A, "000702020202120C0000", u"J"},        // J (A02 0x4A)
    {0x4B, "00111214181412110000", u"K"},        // K (A02 0x4B)
    {0x4C, "001010101010101F0000", u"L"},        // L (A02 0x4C)
    {0x4D, "00111B15151111110000", u"M"},        // M (A02 0x4D)
    {0x4E, "00111119151311110000", u"N"},        // N (A02 0x4E)
    {0x4F, "000E11111111110E0000", u"O"},        // O (A02 0x4F)
    {0x50, "001E11111E1010100000", u"P"},        // P (A02 0x50)
    {0x51, "000E11111115120D0000", u"Q"},        // Q (A02 0x51)
    {0x52, "001E11111E1412110000", u"R"},        // R (A02 0x52)
    {0x53, "000E11100E01110E0000", u"S"},        // S (A02 0x53)
    {0x54, "001F0404040404040000", u"T"},        // T (A02 0x54)
    {0x55, "001111111111110E0000", u"U"},        // U (A02 0x55)
    {0x56, "0011111111110A040000", u"V"},        // V (A02 0x56)
    {0x57, "001111111515150A0000", u"W"},        // W (A02 0x57)
    {0x58, "0011110A040A11110000", u"X"},        // X (A02 0x58)
    {0x59, "001111110A0404040000", u"Y"},        // Y (A02 0x59)
    {0x5A, "001F01020408101F0000", u"Z"},        // Z (A02 0x5A)
    {0x5B, "000E08080808080E0000", u"["},        // [ (A02 0x5B)
    {0x5C, "00001008040201000000", u"\\"},       // \ (reverse solidus) (A02 0x5C)
    {0x5D, "000E02020202020E0000", u"]"},        // ] (A02 0x5D)
    {0x5E, "00040A11000000000000", u"^"},        // ^ (A02 0x5E)
    {0x5F, "000000000000001F0000", u"_"},        // _ (A02 0x5F)
    {0x60, "00080402000000000000", u"`"},        // ` (A02 0x60)
    {0x61, "0000000E010F110F0000", u"a"},        // a (A02 0x61)
    {0x62, "001010161911111E0000", u"b"},        // b (A02 0x62)
    {0x63, "0000000E1010110E0000", u"c"},        // c (A02 0x63)
    {0x64, "0001010D1311110F0000", u"d"},        // d (A02 0x64)
    {0x65, "0000000E111F100E0000", u"e"},        // e (A02 0x65)
    {0x66, "000609081C0808080000", u"f"},        // f (A02 0x66)
    {0x67, "0000000F110F010E0000", u"g"},        // g (A02 0x67)
    {0x68, "00101016191111110000", u"h"},        // h (A02 0x68)
    {0x69, "000400040C04040E0000", u"i"},        // i (A02 0x69)
    {0x6A, "000200060202120C0000", u"j"},        // j (A02 0x6A)
    {0x6B, "00101012141814120000", u"k"},        // k (A02 0x6B)
    {0x6C, "000C04040404040E0000", u"l"},        // l (A02 0x6C)
    {0x6D, "0000001A151515150000", u"m"},        // m (A02 0x6D)
    {0x6E, "00000016191111110000", u"n"},        // n (A02 0x6E)
    {0x6F, "0000000E1111110E0000", u"o"},        // o (A02 0x6F)
    {0x70, "0000001E111E10100000", u"p"},        // p (A02 0x70)
    {0x71, "0000000D130F01010000", u"q"},        // q (A02 0x71)
    {0x72, "00000016191010100000", u"r"},        // r (A02 0x72)
    {0x73, "0000000E100E011E0000", u"s"},        // s (A02 0x73)
    {0x74, "0008081C080809060000", u"t"},        // t (A02 0x74)
    {0x75, "000000111111130D0000", u"u"},        // u (A02 0x75)
    {0x76, "0000001111110A040000", u"v"},        // v (A02 0x76)
    {0x77, "000000111115150A0000", u"w"},        // w (A02 0x77)
    {0x78, "000000110A040A110000", u"x"},        // x (A02 0x78)
    {0x79, "00000011110F010E0000", u"y"},        // y (A02 0x79)
    {0x7A, "0000001F0204081F0000", u"z"},        // z (A02 0x7A)
    {0x7B, "00020404080404020000", u"{"},        // { (A02 0x7B)
    {0x7C, "00040404040404040000", u"|"},        // | (A02 0x7C)
    {0x7D, "00080404020404080000", u"}"},        // } (A02 0x7D)
    {0x7E, "000000000D1200000000", u"~"},        // ~ (A02 0x7E)
    {0x7F, "000004040A0A111F0000", u""},         // no character (perhaps ⌂), glyph of WS0010 FT11 0x7F
    {0x80, "0E111010110E02060000", u"Ç"},        // Ç (A02 0xC7)
    {0x81, "000A00111111130D0000", u"ü"},        // ü (A02 0xFC)
    {0x82, "0204000E111F100E0000", u"é"},        // é (A02 0xE9)
    {0x83, "040A000E010F110F0000", u"â"},        // â (A02 0xE2)
    {0x84, "000A000E010F110F0000", u"ä"},        // ä (A02 0xE4)
    {0x85, "0804000E010F110F0000", u"à"},        // à (A02 0xE0)
    {0x86, "040A040E010F110F0000", u"å"},        // å (A02 0xE5)
    {0x87, "00000E10110E040C0000", u"ç"},        // ç (A02 0xE7)
    {0x88, "040A000E111F100E0000", u"ê"},        // ê (A02 0xEA)
    {0x89, "000A000E111F100E0000", u"ë"},        // ë (A02 0xEB)
    {0x8A, "0804000E111F100E0000", u"è"},        // è (A02 0xE8)
    {0x8B, "000A00040C04040E0000", u"ï"},        // ï (A02 0xEF)
    {0x8C, "040A00040C04040E0000", u"î"},        // î (A02 0xEE)
    {0x8D, "080400040C04040E0000", u"ì"},        // ì (A02 0xEC)
    {0x8E, "0A00040A111F11110000", u"Ä"},        // Ä (A02 0xC4)
    {0x8F, "040A040E111F11110000", u"Å"},        // Å (A02 0xC5)
    {0x90, "0204001F101E101F0000", u"É"},        // É (A02 0xC9)
    {0x91, "00001A050F14150A0000", u"æ"},        // æ (A02 0xE6)
    {0x92, "00070C14171C14170000", u"Æ"},        // Æ (A02 0xC6)
    {0x93, "00040A000E11110E0000", u"ô"},        // ô (A02 0xF4)
    {0x94, "000A000E1111110E0000", u"ö"},        // ö (A02 0xF6)
    {0x95, "0804000E1111110E0000", u"ò"},        // ò (A02 0xF2)
    {0x96, "040A00111111130D0000", u"û"},        // û (A02 0xFB)
    {0x97, "080400111111130D0000", u"ù"},        // ù (A02 0xF9)
    {0x98, "000A0011110F010E0000", u""},         // no character (perhaps ÿ), glyph of WS0010 FT11 0x98
    {0x99, "0A000E111111110E0000", u"Ö"},        // Ö (A02 0xD6)
    {0x9A, "0A0011111111110E0000", u"Ü"},        // Ü (A02 0xDC)
    {0x9B, "0D120016191111110000", u"ñ"},        // ñ (A02 0xF1)
    {0x9C, "0D120011191513110000", u"Ñ"},        // Ñ (A02 0xD1)
    {0x9D, "000E010F110F001F0000", u""},         // no character (perhaps ª), glyph of WS0010 FT11 0x9D
    {0x9E, "000E1111110E001F0000", u""},         // no character (perhaps º), glyph of WS0010 FT11 0x9E
    {0x9F, "000400040810110E0000", u"¿"},        // ¿ (A02 0xBF)
    {0xA0, "0204000E010F110F0000", u"á"},        // á (A02 0xE1)
    {0xA1, "020400040C04040E0000", u"í"},        // í (A02 0xED)
    {0xA2, "0204000E1111110E0000", u"ó"},        // ó (A02 0xF3)
    {0xA3, "020400111111130D0000", u"ú"},        // ú (A02 0xFA)
    {0xA4, "00040E1414150E040000", u"¢"},        // ¢ (A02 0xA2)
    {0xA5, "000609081E08081F0000", u""},         // no character (perhaps £), glyph of WS0010 FT11 0xA5
    {0xA6, "00110A1F041F04040000", u"¥"},        // ¥ (A02 0xA5)
    {0xA7, "001C121C121712130000", u""},         // no character (perhaps ₧), glyph of WS0010 FT11 0xA7
    {0xA8, "000205040E0414080000", u""},         // no character (perhaps ƒ), glyph of WS0010 FT11 0xA8
    {0xA9, "00040000040404040000", u"¡"},        // ¡ (A02 0xA1)
    {0xAA, "0D12000E111F11110000", u"Ã"},        // Ã (A02 0xC3)
    {0xAB, "0D12000E010F110F0000", u"ã"},        // ã (A02 0xE3)
    {0xAC, "0D12000E1111110E0000", u"Õ"},        // Õ (A02 0xD5)
    {0xAD, "000D12000E11110E0000", u"õ"},        // õ (A02 0xF5)
    {0xAE, "00010E1315190E100000", u"Ø"},        // Ø (WS0010 FT01 0xC9)
    {0xAF, "0002040E150E04080000", u"ø"},        // ø (A02 0xF8)
    {0xB0, "00040000000000000000", u""},         // no character (perhaps ˙), glyph of WS0010 FT11 0xB0
    {0xB1, "000A0000000000000000", u"¨"},        // ¨ (WS0010 FT01 0xD1)
    {0xB2, "0C1212120C0000000000", u"°"},        // ° (A02 0xB0)
    {0xB3, "00080400000000000000", u""},         // no character (perhaps `), glyph of WS0010 FT11 0xB3
    {0xB4, "0004080C000000000000", u"´"},        // ´ (A02 0xAF)
    {0xB5, "1112140A150102070000", u"½"},        // ½ (A02 0xBD)
    {0xB6, "1112140A160A0F020000", u"¼"},        // ¼ (A02 0xBC)
    {0xB7, "0000110A040A11000000", u"×"},        // × (A02 0xD7)
    {0xB8, "000004001F0004000000", u"÷"},        // ÷ (A02 0xF7)
    {0xB9, "000204080402001F0000", u""},         // no character (perhaps ≤), glyph of WS0010 FT11 0xB9
    {0xBA, "000804020408001F0000", u""},         // no character (perhaps ≥), glyph of WS0010 FT11 0xBA
    {0xBB, "0000050A140A05000000", u"«"},        // « (A02 0xAB)
    {0xBC, "0000140A050A14000000", u"»"},        // » (A02 0xBB)
    {0xBD, "0002021F041F08080000", u""},         // no character (perhaps ≠), glyph of WS0010 FT11 0xBD
    {0xBE, "0007040404140C040000", u""},         // no character (perhaps √), glyph of WS0010 FT11 0xBE
    {0xBF, "001F0000000000000000", u"¯"},        // ¯ (WS0010 FT11 0xBF)
    {0xC0, "00020504040404040000", u""},         // no character (perhaps ⌠), glyph of WS0010 FT11 0xC0
    {0xC1, "00040404040414080000", u""},         // no character (perhaps ⌡), glyph of WS0010 FT11 0xC1
    {0xC2, "0000000A15150A000000", u""},         // no character (perhaps ∞), glyph of WS0010 FT11 0xC2
    {0xC3, "001F1112141810000000", u""},         // no character (perhaps ◸), glyph of WS0010 FT11 0xC3
    {0xC4, "00010105091F08040000", u""},         // no character (perhaps ↲), glyph of WS0010 FT11 0xC4
    {0xC5, "00040E15040404040000", u""},         // no character (perhaps ↑), glyph of WS0010 FT11 0xC5
    {0xC6, "0004040404150E040000", u""},         // no character (perhaps ↓), glyph of WS0010 FT11 0xC6
    {0xC7, "000004021F0204000000", u"→"},        // → (A02 0x1A)
    {0xC8, "000004081F0804000000", u"←"},        // ← (A02 0x1B)
    {0xC9, "001F1010101010100000", u""},         // no character (perhaps ┌), glyph of WS0010 FT11 0xC9
    {0xCA, "001F0101010101010000", u""},         // no character (perhaps ┐), glyph of WS0010 FT11 0xCA
    {0xCB, "001010101010101F0000", u""},         // no character (perhaps └), glyph of WS0010 FT11 0xCB
    {0xCC, "000101010101011F0000", u""},         // no character (perhaps ┘), glyph of WS0010 FT11 0xCC
    {0xCD, "000000000C0C00000000", u"·"},        // · (A02 0xB7)
    {0xCE, "001F11151113151F0000", u"®"},        // ® (A02 0xAE)
    {0xCF, "001F11151715111F0000", u"©"},        // © (A02 0xA9)
    {0xD0, "001F0404111B15110000", u""},         // no character (perhaps ™), glyph of WS0010 FT11 0xD0
    {0xD1, "0004041F040404040000", u""},         // no character (perhaps †), glyph of WS0010 FT11 0xD1
    {0xD2, "000609040A04120C0000", u"§"},        // § (A02 0xA7)
    {0xD3, "000F13130F0303030000", u"¶"},        // ¶ (A02 0xB6)
    {0xD4, "001F1111101010100000", u""},         // no character (perhaps Γ), glyph of WS0010 FT11 0xD4
    {0xD5, "000001030509111F0000", u""},         // no character (perhaps Δ), glyph of WS0010 FT11 0xD5
    {0xD6, "000E11111F11110E0000", u""},         // no character (perhaps Θ), glyph of WS0010 FT11 0xD6
    {0xD7, "0004040A0A1111110000", u""},         // no character (perhaps Λ), glyph of WS0010 FT11 0xD7
    {0xD8, "001F11000E00111F0000", u""},         // no character (perhaps Ξ), glyph of WS0010 FT11 0xD8
    {0xD9, "001F0A0A0A0A0A0A0000", u""},         // no character (perhaps Π), glyph of WS0010 FT11 0xD9
    {0xDA, "001F08040204081F0000", u""},         // no character (perhaps Σ), glyph of WS0010 FT11 0xDA
    {0xDB, "000A1515040404040000", u""},         // no character (perhaps Υ), glyph of WS0010 FT11 0xDB
    {0xDC, "0E040E15150E040E0000", u""},         // no character (perhaps Φ), glyph of WS0010 FT11 0xDC
    {0xDD, "00151515150E04040000", u""},         // no character (perhaps Ψ), glyph of WS0010 FT11 0xDD
    {0xDE, "000E1111110A0A1B0000", u""},         // no character (perhaps Ω), glyph of WS0010 FT11 0xDE
    {0xDF, "0000000D1212120D0000", u""},         // no character (perhaps α), glyph of WS0010 FT11 0xDF
    {0xE0, "0C121216111116101000", u""},         // no character (perhaps β), glyph of WS0010 FT11 0xE0
    {0xE1, "0000110A0A0404080800", u""},         // no character (perhaps γ), glyph of WS0010 FT11 0xE1
    {0xE2, "000609040E11110E0000", u""},         // no character (perhaps δ), glyph of WS0010 FT11 0xE2
    {0xE3, "0000000F101E100F0000", u""},         // no character (perhaps ε), glyph of WS0010 FT11 0xE3
    {0xE4, "1F02040810100E010106", u""},         // no character (perhaps ζ), glyph of WS0010 FT11 0xE4
    {0xE5, "00001609090909010100", u""},         // no character (perhaps η), glyph of WS0010 FT11 0xE5
    {0xE6, "000C12121E12120C0000", u""},         // no character (perhaps θ), glyph of WS0010 FT11 0xE6
    {0xE7, "00000004040404030000", u""},         // no character (perhaps ι), glyph of WS0010 FT11 0xE7
    {0xE8, "000000090A0C0A090000", u""},         // no character (perhaps κ), glyph of WS0010 FT11 0xE8
    {0xE9, "000C0404040A0A110000", u""},         // no character (perhaps λ), glyph of WS0010 FT11 0xE9
    {0xEA, "0000121212121D101000", u"µ"},        // µ (WS0010 FT11 0xEA)
    {0xEB, "00000013111214080000", u""},         // no character (perhaps ν), glyph of WS0010 FT11 0xEB
    {0xEC, "1F0408070810100E0102", u""},         // no character (perhaps ξ), glyph of WS0010 FT11 0xEC
    {0xED, "0000001F0A0A0A130000", u""},         // no character (perhaps π), glyph of WS0010 FT11 0xED
    {0xEE, "00000E1111111E101000", u""},         // no character (perhaps ρ), glyph of WS0010 FT11 0xEE
    {0xEF, "0000000F1212120C0000", u""},         // no character (perhaps σ), glyph of WS0010 FT11 0xEF
    {0xF0, "0000001F040405020000", u""},         // no character (perhaps τ), glyph of WS0010 FT11 0xF0
    {0xF1, "000000121111120C0000", u""},         // no character (perhaps υ), glyph of WS0010 FT11 0xF1
    {0xF2, "0000190506060C0C1413", u""},         // no character (perhaps χ), glyph of WS0010 FT11 0xF2
    {0xF3, "0000041515150E040400", u""},         // no character (perhaps ψ), glyph of WS0010 FT11 0xF3
    {0xF4, "0000000A1115150A0000", u""},         // no character (perhaps ω), glyph of WS0010 FT11 0xF4
    {0xF5, "00001F1F0E0E04040000", u""},         // no character (perhaps ▼), glyph of WS0010 FT11 0xF5
    {0xF6, "0000101C1F1C10000000", u""},         // no character (perhaps ▶), glyph of WS0010 FT11 0xF6
    {0xF7, "000001071F0701000000", u""},         // no character (perhaps ◀), glyph of WS0010 FT11 0xF7
    {0xF8, "001E1F1B1F1E1B1B0000", u""},         // no character (unidentified), glyph of WS0010 FT11 0xF8
    {0xF9, "000105091F0905010000", u""},         // no character (perhaps ↤), glyph of WS0010 FT11 0xF9
    {0xFA, "001F1F181E1E18180000", u""},         // no character (unidentified), glyph of WS0010 FT11 0xFA
    {0xFB, "000105031F0305010000", u""},         // no character (perhaps ⇥), glyph of WS0010 FT11 0xFB
    {0xFC, "1F1111111111111F0000", u""},         // no character (perhaps ▯), glyph of WS0010 FT11 0xFC
    {0xFD, "000000001F1F00000000", u""},         // no character (perhaps ━), glyph of WS0010 FT11 0xFD
    {0xFE, "001F1917111D131F0000", u""},         // no character (perhaps 🅂), glyph of WS0010 FT11 0xFE
    {0xFF, "001F11151117171F0000", u""},         // no character (perhaps 🄿), glyph of WS0010 FT11 0xFF
};

} // namespace uDotrel

#endif // DOTREL_ROMS_SED1278F_0B_H
