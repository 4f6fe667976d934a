#include "pixels/class_rows.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "pixels/multiversion.h"

namespace sc {

namespace {

constexpr std::int32_t kMaxSquaredDistance = 3 * 255 * 255;

// The largest whole squared distance within a tolerance: "(double)d <= tol^2" is "d <= floor(tol^2)";
// a NaN tolerance matches nothing.
std::int32_t threshold_of(double tol) {
    const double tol_sq = tol * tol;
    if (std::isnan(tol_sq)) return -1;
    if (tol_sq >= kMaxSquaredDistance) return kMaxSquaredDistance;
    return static_cast<std::int32_t>(std::floor(tol_sq));
}

std::int32_t squared_distance(const Rgb& a, const Rgb& b) {
    return (a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b);
}

}  // namespace

namespace class_rows_detail {

// Declared ahead only because external functions without a declaration look like a forgotten
// anonymous namespace (-Wmissing-declarations).
SC_MULTIVERSION void sort_columns(const std::uint8_t* SC_RESTRICT a, const std::uint8_t* SC_RESTRICT b,
                                  const std::uint8_t* SC_RESTRICT c, std::size_t n, std::uint8_t* SC_RESTRICT lo,
                                  std::uint8_t* SC_RESTRICT mid, std::uint8_t* SC_RESTRICT hi);
SC_MULTIVERSION void median_of_columns(const std::uint8_t* SC_RESTRICT lo, const std::uint8_t* SC_RESTRICT mid,
                                       const std::uint8_t* SC_RESTRICT hi, std::size_t n,
                                       std::uint8_t* SC_RESTRICT out);
SC_MULTIVERSION void median_of_25(const std::uint8_t* const* rows, std::size_t n, std::uint8_t* SC_RESTRICT out);
SC_MULTIVERSION void classify_toward_paper(const std::uint8_t* SC_RESTRICT rgb, std::size_t n, const float* stretches,
                                           bool has_paper, const float* limit, std::uint8_t* SC_RESTRICT classes);
SC_MULTIVERSION void strengths_of_row(const std::uint8_t* SC_RESTRICT rgb, std::size_t width, int pr, int pg, int pb,
                                      std::uint16_t* SC_RESTRICT strength);
SC_MULTIVERSION void keep_stronger(const std::uint16_t* SC_RESTRICT row, std::size_t n,
                                   std::uint16_t* SC_RESTRICT column);
SC_MULTIVERSION void widen_by_one(const std::uint16_t* SC_RESTRICT in, std::size_t n, std::uint16_t* SC_RESTRICT out);
SC_MULTIVERSION void drop_edges(const std::uint16_t* SC_RESTRICT near, std::size_t n,
                                const std::uint8_t* SC_RESTRICT own, const std::uint16_t* edge_strength,
                                std::uint8_t* SC_RESTRICT classes);

// Each column of three values sorted: lo[i] <= mid[i] <= hi[i] are a[i], b[i], c[i].
SC_MULTIVERSION void sort_columns(const std::uint8_t* SC_RESTRICT a, const std::uint8_t* SC_RESTRICT b,
                                  const std::uint8_t* SC_RESTRICT c, std::size_t n, std::uint8_t* SC_RESTRICT lo,
                                  std::uint8_t* SC_RESTRICT mid, std::uint8_t* SC_RESTRICT hi) {
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t mn = std::min(a[i], b[i]), mx = std::max(a[i], b[i]);
        lo[i] = std::min(mn, c[i]);
        hi[i] = std::max(mx, c[i]);
        mid[i] = std::max(mn, std::min(mx, c[i]));
    }
}

// The median of nine from three neighbouring sorted columns, 3 bytes (one pixel) apart: the
// median of the largest low, the middle middle and the smallest high. out[i] is that of the
// columns at i, i + 3 and i + 6.
SC_MULTIVERSION void median_of_columns(const std::uint8_t* SC_RESTRICT lo, const std::uint8_t* SC_RESTRICT mid,
                                       const std::uint8_t* SC_RESTRICT hi, std::size_t n,
                                       std::uint8_t* SC_RESTRICT out) {
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t max_lo = std::max(std::max(lo[i], lo[i + 3]), lo[i + 6]);
        const std::uint8_t min_hi = std::min(std::min(hi[i], hi[i + 3]), hi[i + 6]);
        const std::uint8_t m0 = mid[i], m1 = mid[i + 3], m2 = mid[i + 6];
        const std::uint8_t med_mid = std::max(std::min(m0, m1), std::min(std::max(m0, m1), m2));
        out[i] = std::max(std::min(max_lo, med_mid), std::min(std::max(max_lo, med_mid), min_hi));
    }
}

// The median of 25: of the five rows' values at i, i + 3, ..., i + 12 (five neighbouring pixels of
// one channel), the 13th smallest. A fixed network of minima and maxima, the same for every byte,
// which the compiler turns into vector code: an odd-even merge sort of 32 values (the 25, 3 below
// any and 4 above any, so that the 16th of the 32 is the 13th of the 25), less every step that
// touches only those fixed values or does not lead to the 16th. scripts/median25_network.py prints
// the network and checks it.
SC_MULTIVERSION void median_of_25(const std::uint8_t* const* rows, std::size_t n, std::uint8_t* SC_RESTRICT out) {
    const std::uint8_t* SC_RESTRICT row0 = rows[0];
    const std::uint8_t* SC_RESTRICT row1 = rows[1];
    const std::uint8_t* SC_RESTRICT row2 = rows[2];
    const std::uint8_t* SC_RESTRICT row3 = rows[3];
    const std::uint8_t* SC_RESTRICT row4 = rows[4];
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t w0 = row0[i + 0];
        const std::uint8_t w1 = row0[i + 3];
        const std::uint8_t w2 = row0[i + 6];
        const std::uint8_t w3 = row0[i + 9];
        const std::uint8_t w4 = row0[i + 12];
        const std::uint8_t w5 = row1[i + 0];
        const std::uint8_t w6 = row1[i + 3];
        const std::uint8_t w7 = row1[i + 6];
        const std::uint8_t w8 = row1[i + 9];
        const std::uint8_t w9 = row1[i + 12];
        const std::uint8_t w10 = row2[i + 0];
        const std::uint8_t w11 = row2[i + 3];
        const std::uint8_t w12 = row2[i + 6];
        const std::uint8_t w13 = row2[i + 9];
        const std::uint8_t w14 = row2[i + 12];
        const std::uint8_t w15 = row3[i + 0];
        const std::uint8_t w16 = row3[i + 3];
        const std::uint8_t w17 = row3[i + 6];
        const std::uint8_t w18 = row3[i + 9];
        const std::uint8_t w19 = row3[i + 12];
        const std::uint8_t w20 = row4[i + 0];
        const std::uint8_t w21 = row4[i + 3];
        const std::uint8_t w22 = row4[i + 6];
        const std::uint8_t w23 = row4[i + 9];
        const std::uint8_t w24 = row4[i + 12];
        const std::uint8_t w25 = std::min(w0, w1);
        const std::uint8_t w26 = std::max(w0, w1);
        const std::uint8_t w27 = std::min(w2, w3);
        const std::uint8_t w28 = std::max(w2, w3);
        const std::uint8_t w29 = std::min(w25, w27);
        const std::uint8_t w30 = std::max(w25, w27);
        const std::uint8_t w31 = std::min(w26, w28);
        const std::uint8_t w32 = std::max(w26, w28);
        const std::uint8_t w33 = std::min(w31, w30);
        const std::uint8_t w34 = std::max(w31, w30);
        const std::uint8_t w35 = std::min(w4, w5);
        const std::uint8_t w36 = std::max(w4, w5);
        const std::uint8_t w37 = std::min(w6, w7);
        const std::uint8_t w38 = std::max(w6, w7);
        const std::uint8_t w39 = std::min(w35, w37);
        const std::uint8_t w40 = std::max(w35, w37);
        const std::uint8_t w41 = std::min(w36, w38);
        const std::uint8_t w42 = std::max(w36, w38);
        const std::uint8_t w43 = std::min(w41, w40);
        const std::uint8_t w44 = std::max(w41, w40);
        const std::uint8_t w45 = std::min(w29, w39);
        const std::uint8_t w46 = std::max(w29, w39);
        const std::uint8_t w47 = std::min(w34, w44);
        const std::uint8_t w48 = std::max(w34, w44);
        const std::uint8_t w49 = std::min(w47, w46);
        const std::uint8_t w50 = std::max(w47, w46);
        const std::uint8_t w51 = std::min(w33, w43);
        const std::uint8_t w52 = std::max(w33, w43);
        const std::uint8_t w53 = std::min(w32, w42);
        const std::uint8_t w54 = std::max(w32, w42);
        const std::uint8_t w55 = std::min(w53, w52);
        const std::uint8_t w56 = std::max(w53, w52);
        const std::uint8_t w57 = std::min(w51, w49);
        const std::uint8_t w58 = std::max(w51, w49);
        const std::uint8_t w59 = std::min(w55, w50);
        const std::uint8_t w60 = std::max(w55, w50);
        const std::uint8_t w61 = std::min(w56, w48);
        const std::uint8_t w62 = std::max(w56, w48);
        const std::uint8_t w63 = std::min(w8, w9);
        const std::uint8_t w64 = std::max(w8, w9);
        const std::uint8_t w65 = std::min(w10, w11);
        const std::uint8_t w66 = std::max(w10, w11);
        const std::uint8_t w67 = std::min(w63, w65);
        const std::uint8_t w68 = std::max(w63, w65);
        const std::uint8_t w69 = std::min(w64, w66);
        const std::uint8_t w70 = std::max(w64, w66);
        const std::uint8_t w71 = std::min(w69, w68);
        const std::uint8_t w72 = std::max(w69, w68);
        const std::uint8_t w73 = std::min(w12, w13);
        const std::uint8_t w74 = std::max(w12, w13);
        const std::uint8_t w75 = std::min(w14, w15);
        const std::uint8_t w76 = std::max(w14, w15);
        const std::uint8_t w77 = std::min(w73, w75);
        const std::uint8_t w78 = std::max(w73, w75);
        const std::uint8_t w79 = std::min(w74, w76);
        const std::uint8_t w80 = std::max(w74, w76);
        const std::uint8_t w81 = std::min(w79, w78);
        const std::uint8_t w82 = std::max(w79, w78);
        const std::uint8_t w83 = std::min(w67, w77);
        const std::uint8_t w84 = std::max(w67, w77);
        const std::uint8_t w85 = std::min(w72, w82);
        const std::uint8_t w86 = std::max(w72, w82);
        const std::uint8_t w87 = std::min(w85, w84);
        const std::uint8_t w88 = std::max(w85, w84);
        const std::uint8_t w89 = std::min(w71, w81);
        const std::uint8_t w90 = std::max(w71, w81);
        const std::uint8_t w91 = std::min(w70, w80);
        const std::uint8_t w92 = std::max(w70, w80);
        const std::uint8_t w93 = std::min(w91, w90);
        const std::uint8_t w94 = std::max(w91, w90);
        const std::uint8_t w95 = std::min(w89, w87);
        const std::uint8_t w96 = std::max(w89, w87);
        const std::uint8_t w97 = std::min(w93, w88);
        const std::uint8_t w98 = std::max(w93, w88);
        const std::uint8_t w99 = std::min(w94, w86);
        const std::uint8_t w100 = std::max(w94, w86);
        const std::uint8_t w101 = std::min(w45, w83);
        const std::uint8_t w102 = std::max(w45, w83);
        const std::uint8_t w103 = std::min(w60, w98);
        const std::uint8_t w104 = std::max(w60, w98);
        const std::uint8_t w105 = std::min(w103, w102);
        const std::uint8_t w106 = std::max(w103, w102);
        const std::uint8_t w107 = std::min(w58, w96);
        const std::uint8_t w108 = std::max(w58, w96);
        const std::uint8_t w109 = std::min(w62, w100);
        const std::uint8_t w110 = std::max(w62, w100);
        const std::uint8_t w111 = std::min(w109, w108);
        const std::uint8_t w112 = std::max(w109, w108);
        const std::uint8_t w113 = std::min(w107, w105);
        const std::uint8_t w114 = std::max(w107, w105);
        const std::uint8_t w115 = std::min(w111, w106);
        const std::uint8_t w116 = std::max(w111, w106);
        const std::uint8_t w117 = std::min(w112, w104);
        const std::uint8_t w118 = std::max(w112, w104);
        const std::uint8_t w119 = std::min(w57, w95);
        const std::uint8_t w120 = std::max(w57, w95);
        const std::uint8_t w121 = std::min(w61, w99);
        const std::uint8_t w122 = std::max(w61, w99);
        const std::uint8_t w123 = std::min(w121, w120);
        const std::uint8_t w124 = std::max(w121, w120);
        const std::uint8_t w125 = std::min(w59, w97);
        const std::uint8_t w126 = std::max(w59, w97);
        const std::uint8_t w127 = std::min(w54, w92);
        const std::uint8_t w128 = std::max(w54, w92);
        const std::uint8_t w129 = std::min(w127, w126);
        const std::uint8_t w130 = std::max(w127, w126);
        const std::uint8_t w131 = std::min(w125, w123);
        const std::uint8_t w132 = std::max(w125, w123);
        const std::uint8_t w133 = std::min(w129, w124);
        const std::uint8_t w134 = std::max(w129, w124);
        const std::uint8_t w135 = std::min(w130, w122);
        const std::uint8_t w136 = std::max(w130, w122);
        const std::uint8_t w137 = std::min(w119, w113);
        const std::uint8_t w138 = std::max(w119, w113);
        const std::uint8_t w139 = std::min(w131, w114);
        const std::uint8_t w140 = std::max(w131, w114);
        const std::uint8_t w141 = std::min(w132, w115);
        const std::uint8_t w142 = std::max(w132, w115);
        const std::uint8_t w143 = std::min(w133, w116);
        const std::uint8_t w144 = std::max(w133, w116);
        const std::uint8_t w145 = std::min(w134, w117);
        const std::uint8_t w146 = std::max(w134, w117);
        const std::uint8_t w147 = std::min(w135, w118);
        const std::uint8_t w148 = std::max(w135, w118);
        const std::uint8_t w149 = std::min(w136, w110);
        const std::uint8_t w150 = std::max(w136, w110);
        const std::uint8_t w151 = std::min(w16, w17);
        const std::uint8_t w152 = std::max(w16, w17);
        const std::uint8_t w153 = std::min(w18, w19);
        const std::uint8_t w154 = std::max(w18, w19);
        const std::uint8_t w155 = std::min(w151, w153);
        const std::uint8_t w156 = std::max(w151, w153);
        const std::uint8_t w157 = std::min(w152, w154);
        const std::uint8_t w158 = std::max(w152, w154);
        const std::uint8_t w159 = std::min(w157, w156);
        const std::uint8_t w160 = std::max(w157, w156);
        const std::uint8_t w161 = std::min(w20, w21);
        const std::uint8_t w162 = std::max(w20, w21);
        const std::uint8_t w163 = std::min(w22, w23);
        const std::uint8_t w164 = std::max(w22, w23);
        const std::uint8_t w165 = std::min(w161, w163);
        const std::uint8_t w166 = std::max(w161, w163);
        const std::uint8_t w167 = std::min(w162, w164);
        const std::uint8_t w168 = std::max(w162, w164);
        const std::uint8_t w169 = std::min(w167, w166);
        const std::uint8_t w170 = std::max(w167, w166);
        const std::uint8_t w171 = std::min(w155, w165);
        const std::uint8_t w172 = std::max(w155, w165);
        const std::uint8_t w173 = std::min(w160, w170);
        const std::uint8_t w174 = std::max(w160, w170);
        const std::uint8_t w175 = std::min(w173, w172);
        const std::uint8_t w176 = std::max(w173, w172);
        const std::uint8_t w177 = std::min(w159, w169);
        const std::uint8_t w178 = std::max(w159, w169);
        const std::uint8_t w179 = std::min(w158, w168);
        const std::uint8_t w180 = std::max(w158, w168);
        const std::uint8_t w181 = std::min(w179, w178);
        const std::uint8_t w182 = std::max(w179, w178);
        const std::uint8_t w183 = std::min(w177, w175);
        const std::uint8_t w184 = std::max(w177, w175);
        const std::uint8_t w185 = std::min(w181, w176);
        const std::uint8_t w186 = std::max(w181, w176);
        const std::uint8_t w187 = std::min(w182, w174);
        const std::uint8_t w188 = std::max(w182, w174);
        const std::uint8_t w189 = std::min(w186, w171);
        const std::uint8_t w190 = std::max(w186, w171);
        const std::uint8_t w191 = std::min(w188, w184);
        const std::uint8_t w192 = std::max(w188, w184);
        const std::uint8_t w193 = std::min(w191, w190);
        const std::uint8_t w194 = std::max(w191, w190);
        const std::uint8_t w195 = std::min(w187, w183);
        const std::uint8_t w196 = std::max(w187, w183);
        const std::uint8_t w197 = std::min(w185, w24);
        const std::uint8_t w198 = std::max(w185, w24);
        const std::uint8_t w199 = std::min(w180, w198);
        const std::uint8_t w200 = std::max(w180, w198);
        const std::uint8_t w201 = std::min(w197, w195);
        const std::uint8_t w202 = std::max(w197, w195);
        const std::uint8_t w203 = std::min(w199, w196);
        const std::uint8_t w204 = std::max(w199, w196);
        const std::uint8_t w205 = std::min(w201, w189);
        const std::uint8_t w206 = std::max(w201, w189);
        const std::uint8_t w207 = std::min(w202, w193);
        const std::uint8_t w208 = std::max(w202, w193);
        const std::uint8_t w209 = std::min(w203, w194);
        const std::uint8_t w210 = std::max(w203, w194);
        const std::uint8_t w211 = std::min(w204, w192);
        const std::uint8_t w212 = std::max(w204, w192);
        const std::uint8_t w213 = std::min(w144, w210);
        const std::uint8_t w216 = std::max(w213, w101);
        const std::uint8_t w218 = std::max(w140, w206);
        const std::uint8_t w219 = std::min(w148, w218);
        const std::uint8_t w224 = std::max(w219, w216);
        const std::uint8_t w227 = std::min(w146, w212);
        const std::uint8_t w230 = std::max(w227, w138);
        const std::uint8_t w232 = std::max(w142, w208);
        const std::uint8_t w233 = std::min(w150, w232);
        const std::uint8_t w237 = std::min(w233, w230);
        const std::uint8_t w246 = std::max(w237, w224);
        const std::uint8_t w251 = std::min(w145, w211);
        const std::uint8_t w254 = std::max(w251, w137);
        const std::uint8_t w256 = std::max(w141, w207);
        const std::uint8_t w257 = std::min(w149, w256);
        const std::uint8_t w262 = std::max(w257, w254);
        const std::uint8_t w266 = std::max(w139, w205);
        const std::uint8_t w267 = std::min(w147, w200);
        const std::uint8_t w270 = std::max(w267, w266);
        const std::uint8_t w272 = std::max(w143, w209);
        const std::uint8_t w273 = std::min(w128, w272);
        const std::uint8_t w277 = std::min(w273, w270);
        const std::uint8_t w287 = std::min(w277, w262);
        const std::uint8_t w305 = std::min(w287, w246);
        out[i] = w305;
    }
}

// The class of each of n pixels under the stretch towards the paper: the nearest target's stretch
// (equal distances keep the earlier: gray before red before pink) within its limit, and, with
// has_paper, not strictly farther than the paper. `stretches`: for each target, the target (3
// values), its way u to the paper (3), 1 / |u|^2 and the share of the way it reaches; then the
// paper's colour (3 values and 5 unused).
SC_MULTIVERSION void classify_toward_paper(const std::uint8_t* SC_RESTRICT rgb, std::size_t n, const float* stretches,
                                           bool has_paper, const float* limit, std::uint8_t* SC_RESTRICT classes) {
    float st[4][8];
    for (int k = 0; k < 4; ++k)
        for (int c = 0; c < 8; ++c) st[k][c] = stretches[8 * k + c];
    const float l0 = limit[0], l1 = limit[1], l2 = limit[2];
    const auto distance = [](const float* t, float red, float green, float blue) {
        const float v0 = red - t[0], v1 = green - t[1], v2 = blue - t[2];
        float s = (v0 * t[3] + v1 * t[4] + v2 * t[5]) * t[6];
        s = s < 0.0f ? 0.0f : s;
        s = s > t[7] ? t[7] : s;
        const float e0 = v0 - s * t[3], e1 = v1 - s * t[4], e2 = v2 - s * t[5];
        return e0 * e0 + e1 * e1 + e2 * e2;
    };
    for (std::size_t j = 0; j < n; ++j) {
        const float red = rgb[3 * j], green = rgb[3 * j + 1], blue = rgb[3 * j + 2];
        const float d0 = distance(st[0], red, green, blue), d1 = distance(st[1], red, green, blue),
                    d2 = distance(st[2], red, green, blue);
        const float q0 = red - st[3][0], q1 = green - st[3][1], q2 = blue - st[3][2];
        const float to_paper = q0 * q0 + q1 * q1 + q2 * q2;
        const bool is_red = d1 < d0;
        float best = is_red ? d1 : d0;
        float lim = is_red ? l1 : l0;
        std::uint8_t cls = is_red ? 2 : 1;
        const bool is_pink = d2 < best;
        best = is_pink ? d2 : best;
        lim = is_pink ? l2 : lim;
        cls = is_pink ? std::uint8_t{3} : cls;
        const bool matched = (best <= lim) & (!has_paper | (best <= to_paper));
        classes[j] = matched ? cls : std::uint8_t{0};
    }
}

// Each pixel's strength: a quarter of its squared distance from the paper.
SC_MULTIVERSION void strengths_of_row(const std::uint8_t* SC_RESTRICT rgb, std::size_t width, int pr, int pg, int pb,
                                      std::uint16_t* SC_RESTRICT strength) {
    for (std::size_t x = 0; x < width; ++x) {
        const int dr = rgb[3 * x] - pr, dg = rgb[3 * x + 1] - pg, db = rgb[3 * x + 2] - pb;
        strength[x] = static_cast<std::uint16_t>((dr * dr + dg * dg + db * db) >> 2);
    }
}

// The stronger of each value and the one of the same column in `row`.
SC_MULTIVERSION void keep_stronger(const std::uint16_t* SC_RESTRICT row, std::size_t n,
                                   std::uint16_t* SC_RESTRICT column) {
    for (std::size_t x = 0; x < n; ++x) column[x] = std::max(column[x], row[x]);
}

// The strongest of each value and its neighbours on either side (within the row).
SC_MULTIVERSION void widen_by_one(const std::uint16_t* SC_RESTRICT in, std::size_t n, std::uint16_t* SC_RESTRICT out) {
    if (n == 1) out[0] = in[0];
    if (n < 2) return;
    out[0] = std::max(in[0], in[1]);
    for (std::size_t x = 1; x < n - 1; ++x) {
        const std::uint16_t left = in[x - 1], here = in[x], right = in[x + 1];
        const std::uint16_t m = left > here ? left : here;
        out[x] = m > right ? m : right;
    }
    out[n - 1] = std::max(in[n - 2], in[n - 1]);
}

// A pixel of a target colour whose neighbourhood's strongest pixel, `near`, is at least as strong
// as its class's edge strength is that stronger thing's edge, and unmatched.
SC_MULTIVERSION void drop_edges(const std::uint16_t* SC_RESTRICT near, std::size_t n,
                                const std::uint8_t* SC_RESTRICT own, const std::uint16_t* edge_strength,
                                std::uint8_t* SC_RESTRICT classes) {
    const std::uint16_t e1 = edge_strength[1], e2 = edge_strength[2], e3 = edge_strength[3];
    for (std::size_t x = 0; x < n; ++x) {
        const std::uint16_t cls = own[x];
        const std::uint16_t edge = cls == 1 ? e1 : (cls == 2 ? e2 : (cls == 3 ? e3 : std::uint16_t{0xFFFF}));
        // Unmatched pixels keep class 0 whatever the edge.
        classes[x] = static_cast<std::uint8_t>(near[x] >= edge ? 0 : cls);
    }
}

}  // namespace class_rows_detail

// Each target stands for the colours from itself part of the way towards the paper (white without
// one): blur and anti-aliasing lighten thin lines and small squares towards the paper, while
// darker things (text, shadows) lie on the other side. A pixel's distance to a class is its
// distance to that stretch of colours.
void ClassRows::classify_row_toward_paper(const AnalysisParams& params, const std::uint8_t* rgb, std::size_t count,
                                          std::uint8_t* classes) {
    const Rgb t[3] = {params.t_gray, params.t_red, params.t_pink};
    const Rgb paper = params.background.value_or(Rgb{255, 255, 255});
    const bool has_paper = params.background.has_value();
    const float reach = static_cast<float>(std::min(1.0, params.toward_paper));
    // Each target's stretch: the target, its way u to the paper, 1 / |u|^2 and the share of the
    // way it reaches; then the paper's own colour.
    float limit[3], stretches[4][8] = {};
    for (int k = 0; k < 3; ++k) {
        const double tol = params.tolerance_for(static_cast<ColorClass>(k + 1));
        limit[k] = std::isnan(tol) ? -1.0f : static_cast<float>(tol * tol);
        float* st = stretches[k];
        st[0] = static_cast<float>(t[k].r);
        st[1] = static_cast<float>(t[k].g);
        st[2] = static_cast<float>(t[k].b);
        st[3] = static_cast<float>(paper.r - t[k].r);
        st[4] = static_cast<float>(paper.g - t[k].g);
        st[5] = static_cast<float>(paper.b - t[k].b);
        const float uu = st[3] * st[3] + st[4] * st[4] + st[5] * st[5];
        st[6] = uu > 0 ? 1.0f / uu : 0.0f;
        st[7] = reach;
    }
    stretches[3][0] = static_cast<float>(paper.r);
    stretches[3][1] = static_cast<float>(paper.g);
    stretches[3][2] = static_cast<float>(paper.b);
    class_rows_detail::classify_toward_paper(rgb, count, &stretches[0][0], has_paper, limit, classes);
}

void ClassRows::classify_row(const AnalysisParams& params, const std::uint8_t* rgb, std::size_t count,
                             std::uint8_t* classes) {
    const Rgb t[3] = {params.t_gray, params.t_red, params.t_pink};
    const std::int32_t limit[3] = {threshold_of(params.tolerance_for(ColorClass::Gray)),
                                   threshold_of(params.tolerance_for(ColorClass::Red)),
                                   threshold_of(params.tolerance_for(ColorClass::Pink))};
    const bool has_paper = params.background.has_value();
    const Rgb paper = params.background.value_or(Rgb{});
    if (params.toward_paper > 0.0) {
        classify_row_toward_paper(params, rgb, count, classes);
        return;
    }
    for (std::size_t i = 0; i < count; ++i, rgb += 3) {
        const int r = rgb[0], g = rgb[1], b = rgb[2];
        std::int32_t best = kMaxSquaredDistance + 1;
        int cls = 0;
        for (int k = 0; k < 3; ++k) {
            const std::int32_t d = (r - t[k].r) * (r - t[k].r) + (g - t[k].g) * (g - t[k].g) +
                                   (b - t[k].b) * (b - t[k].b);
            if (d < best) {
                best = d;
                cls = k;
            }
        }
        bool matched = best <= limit[cls];
        if (matched && has_paper) {
            const std::int32_t d = (r - paper.r) * (r - paper.r) + (g - paper.g) * (g - paper.g) +
                                   (b - paper.b) * (b - paper.b);
            matched = best <= d;
        }
        classes[i] = matched ? static_cast<std::uint8_t>(cls + 1) : std::uint8_t{0};
    }
}

ClassRows::ClassRows(int width, int height, const AnalysisParams& params, RowSource row, bool rows_stay)
    : row_(std::move(row)),
      params_(params),
      width_(static_cast<std::size_t>(width)),
      height_(height),
      smooth_radius_(params.smoothing >= 5   ? 2
                     : params.smoothing >= 2 ? 1
                                             : 0),
      edge_radius_(std::max(0, params.fringe_radius)),
      rows_stay_(rows_stay) {
    // The surround test looks at rows from above a region's box down to below it, when the region
    // is judged: the row after its last row has been classified, which is edge + smoothing rows
    // ahead in the picture.
    const bool looks_around = params.min_surround > 0.0 || params.min_core_share > 0.0 || params.min_contrast > 0.0;
    lookahead_ = looks_around ? kSurroundFar : 0;
    original_rows_ = edge_radius_ + 2 * smooth_radius_ + 2 + lookahead_;
    if (looks_around)
        original_rows_ = std::max(original_rows_, surround_rows(params) + 2 * kSurroundFar + edge_radius_ +
                                                      smooth_radius_ + lookahead_ + 4);
    class_rows_ = 2 * edge_radius_ + 1;
    if (!rows_stay_) originals_.resize(static_cast<std::size_t>(original_rows_) * width_ * 3);
    row_starts_.resize(static_cast<std::size_t>(original_rows_));
    classes_.resize(static_cast<std::size_t>(class_rows_) * width_);
    smoothed_.resize(width_ * 3);
    // A pixel's strength is its distance from the paper (white without one); a pixel of a target
    // colour near a pixel at least twice as far from the paper as that colour is taken for the
    // anti-aliased edge of the stronger thing: a red square's pink rim, a gray rim around dark text.
    if (edge_radius_ > 0) {
        paper_ = params.background.value_or(Rgb{255, 255, 255});
        const Rgb t[3] = {params.t_gray, params.t_red, params.t_pink};
        for (int k = 0; k < 3; ++k) {
            // strength >= d_t^2  <=>  floor(d^2 / 4) >= d_t^2  <=>  d >= 2 d_t
            const std::int32_t d = squared_distance(t[k], paper_);
            edge_strength_[k + 1] = static_cast<std::uint16_t>(std::clamp<std::int32_t>(d, 1, 0xFFFF));
        }
        strengths_.resize(static_cast<std::size_t>(class_rows_) * width_);
        column_.resize(width_);
        near_.resize(width_);
    }
}

const std::uint8_t* ClassRows::original_row(int y) const {
    return row_starts_[static_cast<std::size_t>(y % original_rows_)];
}

bool ClassRows::fetch_through(int y) {
    y = std::min(y, height_ - 1);
    while (fetched_ < y) {
        const std::uint8_t* rgb = row_(fetched_ + 1);
        if (rgb == nullptr) return false;
        ++fetched_;
        const std::size_t slot = static_cast<std::size_t>(fetched_ % original_rows_);
        if (!rows_stay_) {
            std::uint8_t* copy = originals_.data() + slot * width_ * 3;
            std::memcpy(copy, rgb, width_ * 3);
            rgb = copy;
        }
        row_starts_[slot] = rgb;
    }
    return true;
}

// The median of each channel over the window around each pixel of row y; the picture's edges are
// repeated outwards.
void ClassRows::smooth_row(int y, std::uint8_t* out) {
    const int r = smooth_radius_;
    const std::size_t w = width_;
    const auto clamp_row = [&](int k) { return original_row(std::clamp(k, 0, height_ - 1)); };
    if (r == 1) {
        // Sorting each column's three values, the median of nine is the median of the largest
        // low, the middle middle and the smallest high of three neighbouring columns. Worked on
        // the interleaved bytes: a pixel's neighbours in the same channel lie 3 bytes away. Each
        // plane has one pixel more at either end, repeating the row's first and last.
        const std::size_t n = 3 * w;
        planes_.resize(3 * (n + 6));
        std::uint8_t* lo = planes_.data();
        std::uint8_t* mid = lo + (n + 6);
        std::uint8_t* hi = mid + (n + 6);
        class_rows_detail::sort_columns(clamp_row(y - 1), clamp_row(y), clamp_row(y + 1), n, lo + 3, mid + 3, hi + 3);
        for (std::uint8_t* plane : {lo, mid, hi}) {
            std::memcpy(plane, plane + 3, 3);
            std::memcpy(plane + n + 3, plane + n, 3);
        }
        class_rows_detail::median_of_columns(lo, mid, hi, n, out);
        return;
    }
    // Radius 2: the five rows, each with two pixels more at either end repeating its first and
    // last.
    const std::size_t n = 3 * w;
    planes_.resize(5 * (n + 12));
    const std::uint8_t* rows[5];
    for (int k = 0; k < 5; ++k) {
        std::uint8_t* padded = planes_.data() + static_cast<std::size_t>(k) * (n + 12);
        std::memcpy(padded + 6, clamp_row(y + k - 2), n);
        for (int side = 0; side < 2; ++side) {
            std::memcpy(padded + 3 * side, padded + 6, 3);
            std::memcpy(padded + n + 6 + 3 * side, padded + n + 3, 3);
        }
        rows[k] = padded;
    }
    class_rows_detail::median_of_25(rows, n, out);
}

bool ClassRows::classify_through(int y) {
    y = std::min(y, height_ - 1);
    while (classified_ < y) {
        const int k = classified_ + 1;
        if (!fetch_through(k + smooth_radius_)) return false;
        std::uint8_t* out = classes_.data() + static_cast<std::size_t>(k % class_rows_) * width_;
        if (smooth_radius_ > 0) {
            smooth_row(k, smoothed_.data());
            classify_row(params_, smoothed_.data(), width_, out);
        } else {
            classify_row(params_, original_row(k), width_, out);
        }
        if (edge_radius_ > 0) {
            // From the original pixels: smoothing would wipe out the thin dark strokes of text.
            class_rows_detail::strengths_of_row(original_row(k), width_, paper_.r, paper_.g, paper_.b,
                                                strengths_.data() + static_cast<std::size_t>(k % class_rows_) * width_);
        }
        classified_ = k;
    }
    return true;
}

bool ClassRows::fill(int y, std::uint8_t* classes) {
    if (!fetch_through(y + lookahead_) || !classify_through(y + edge_radius_)) return false;
    const std::uint8_t* own = classes_.data() + static_cast<std::size_t>(y % class_rows_) * width_;
    if (edge_radius_ == 0) {
        std::memcpy(classes, own, width_);
        return true;
    }
    // The strongest pixel within the window around each pixel: first down the rows, then along,
    // one pixel to either side at a time.
    const int r = edge_radius_;
    std::fill(column_.begin(), column_.end(), std::uint16_t{0});
    for (int k = std::max(0, y - r); k <= std::min(height_ - 1, y + r); ++k)
        class_rows_detail::keep_stronger(strengths_.data() + static_cast<std::size_t>(k % class_rows_) * width_, width_,
                                         column_.data());
    for (int k = 0; k < r; ++k) {
        class_rows_detail::widen_by_one(column_.data(), width_, near_.data());
        column_.swap(near_);
    }
    class_rows_detail::drop_edges(column_.data(), width_, own, edge_strength_, classes);
    return true;
}

}  // namespace sc
