/*
 * Common paper formats as compile-time constants, usable without any setup. The numbers carry no
 * unit: the first group is in inches and the ISO group in millimetres, so a caller has to know
 * which group a size came from before scaling or comparing it.
 */
#pragma once

// A paper size: width (the shorter side) and height, in the unit of the size's series.
struct PaperSize
{
    float width = 0.0f;
    float height = 0.0f;
};

namespace paper
{
// North American sizes, in inches.
inline constexpr PaperSize Letter { 8.5f, 11.0f };
inline constexpr PaperSize Legal { 8.5f, 14.0f };
// Two Letter sheets side by side: 2 * 8.5 = 17 high and 11 wide.
inline constexpr PaperSize Tabloid { 11.0f, 17.0f };

// ISO 216 A series, ISO 216 B series and ISO 269 C series, in millimetres.
inline constexpr PaperSize A0 { 841.0f, 1189.0f };
// Each later size of a series is the one before it halved across its height, rounded down: 1189 /
// 2 = 594.5 gives the width 594, and the old width 841 becomes the height. A changed entry has to
// agree with its neighbours.
inline constexpr PaperSize A1 { 594.0f, 841.0f };
inline constexpr PaperSize A2 { 420.0f, 594.0f };
inline constexpr PaperSize A3 { 297.0f, 420.0f };
inline constexpr PaperSize A4 { 210.0f, 297.0f };
inline constexpr PaperSize A5 { 148.0f, 210.0f };
inline constexpr PaperSize A6 { 105.0f, 148.0f };
inline constexpr PaperSize A7 { 74.0f, 105.0f };
inline constexpr PaperSize A8 { 52.0f, 74.0f };
inline constexpr PaperSize A9 { 37.0f, 52.0f };
inline constexpr PaperSize A10 { 26.0f, 37.0f };
inline constexpr PaperSize B0 { 1000.0f, 1414.0f };
inline constexpr PaperSize B1 { 707.0f, 1000.0f };
inline constexpr PaperSize B2 { 500.0f, 707.0f };
inline constexpr PaperSize B3 { 353.0f, 500.0f };
inline constexpr PaperSize B4 { 250.0f, 353.0f };
inline constexpr PaperSize B5 { 176.0f, 250.0f };
inline constexpr PaperSize B6 { 125.0f, 176.0f };
inline constexpr PaperSize B7 { 88.0f, 125.0f };
inline constexpr PaperSize B8 { 62.0f, 88.0f };
inline constexpr PaperSize B9 { 44.0f, 62.0f };
inline constexpr PaperSize B10 { 31.0f, 44.0f };
inline constexpr PaperSize C0 { 917.0f, 1297.0f };
inline constexpr PaperSize C1 { 648.0f, 917.0f };
inline constexpr PaperSize C2 { 458.0f, 648.0f };
inline constexpr PaperSize C3 { 324.0f, 458.0f };
inline constexpr PaperSize C4 { 229.0f, 324.0f };
inline constexpr PaperSize C5 { 162.0f, 229.0f };
inline constexpr PaperSize C6 { 114.0f, 162.0f };
inline constexpr PaperSize C7 { 81.0f, 114.0f };
inline constexpr PaperSize C8 { 57.0f, 81.0f };
inline constexpr PaperSize C9 { 40.0f, 57.0f };
inline constexpr PaperSize C10 { 28.0f, 40.0f };
} // namespace paper
