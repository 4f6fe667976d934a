/*
 * Builds one fixed table of settings and turns each setting between the text of a field, a typed
 * value and a member of AnalysisParams. Reading goes through field_of, read_field and put_into,
 * which read_analysis_fields runs row by row; writing goes through field_text, which
 * default_field_text also uses on a default AnalysisParams. The table is built on first use and
 * shared from then on, and a FieldProblem points back at the row it came from. A row's kind picks
 * how its text is parsed and its `analysis` member pointer picks where the value lands, so the two
 * must agree. The output folder is the exception: it has no member in AnalysisParams, so the
 * functions here treat it separately.
 */
#include "settings/setting_rows.h"

#include <cmath>
#include <cstdio>
#include <type_traits>

#include "pixels/color.h"
#include "platform/path_text.h"
#include "text/messages.h"
#include "text/text_rules.h"

namespace sc {

namespace {

// Row order matters beyond display: read_analysis_fields stops at the first field that does not
// read, so with two bad fields the earlier row is the one reported. The designated initializers
// must follow the order in which SettingRow declares its members, and a member left out keeps the
// default given there. The texts are string_views, which is sound because they view string
// literals; a row built from a temporary std::string would dangle.
std::vector<SettingRow> make_rows() {
    // `spin` and `accepted` are separate limits, and only `accepted` is tested by read_field. For
    // example, the arrows of "fringe_radius" stop at 10, yet a typed 50 still reads because its
    // accepted range is 0 to 100, while 101 is refused. A row without `accepted`, such as
    // "min_area", takes any number that parses. The kind must also fit the type of the member:
    // Integer for an std::int64_t or int, Real for a double, and the optional kinds for the
    // matching std::optional.
    return {
        {.key = "min_area",
         .kind = SettingKind::Integer,
         .analysis = &AnalysisParams::min_area,
         .name = "最小面積",
         .label = "最小面積 (px):",
         .widget = "spin_min",
         .spin = {1, 100000, 1},
         .width_chars = 7,
         .option = "--min-area",
         .value_name = "N",
         .help_ja = "最小面積 (px)",
         .help_en = "minimum area in pixels"},
        {.key = "color_tol",
         .kind = SettingKind::Real,
         .analysis = &AnalysisParams::color_tol,
         .name = "色の許容誤差",
         .label = "色の許容誤差:",
         .widget = "spin_tol",
         .spin = {10, 100, 1},
         .width_chars = 5,
         .option = "--tolerance",
         .value_name = "T",
         .help_ja = "色の許容誤差",
         .help_en = "colour tolerance"},
        {.key = "min_extent",
         .kind = SettingKind::Real,
         .analysis = &AnalysisParams::min_extent,
         .name = "充填率しきい値",
         .label = "充填率しきい値:",
         .widget = "spin_extent",
         .spin = {0.1, 1.0, 0.05},
         .width_chars = 6,
         .option = "--min-extent",
         .value_name = "E",
         .help_ja = "充填率しきい値",
         .help_en = "fill-ratio threshold"},
        {.key = "detect_hollow",
         .kind = SettingKind::Switch,
         .analysis = &AnalysisParams::detect_hollow,
         .name = "中空の四角形",
         .label = "中空（枠線のみ）の四角形も検出対象に含める",
         .widget = "chk_hollow",
         .option = "--no-hollow",
         .help_ja = "中空（枠線のみ）の四角形を数えない",
         .help_en = "do not count outline-only squares (counted by default)"},
        {.key = "output_dir",
         .kind = SettingKind::Folder,
         .name = "出力フォルダー",
         .label = "出力フォルダー:",
         .widget = "ent_out_dir",
         .option = "--output",
         .short_option = "-o",
         .value_name = "DIR",
         .help_ja = "出力フォルダー（既定: ホームフォルダーの square_output）",
         .help_en = "output folder (default: square_output in the home folder)"},
        {.key = "hex_gray",
         .kind = SettingKind::Colour,
         .analysis = &AnalysisParams::t_gray,
         .name = "灰色 HEX",
         .label = "灰色 HEX:",
         .widget = "ent_hex_gray",
         .width_chars = 9,
         .option = "--gray",
         .value_name = "HEX",
         .help_ja = "灰色のカラーコード",
         .help_en = "gray colour code"},
        {.key = "hex_red",
         .kind = SettingKind::Colour,
         .analysis = &AnalysisParams::t_red,
         .name = "赤色 HEX",
         .label = "赤色 HEX:",
         .widget = "ent_hex_red",
         .width_chars = 9,
         .option = "--red",
         .value_name = "HEX",
         .help_ja = "赤色のカラーコード",
         .help_en = "red colour code"},
        {.key = "hex_pink",
         .kind = SettingKind::Colour,
         .analysis = &AnalysisParams::t_pink,
         .name = "桃色 HEX",
         .label = "桃色 HEX:",
         .widget = "ent_hex_pink",
         .width_chars = 9,
         .option = "--pink",
         .value_name = "HEX",
         .help_ja = "桃色のカラーコード",
         .help_en = "pink colour code"},
        // The detection settings beyond the eight: each is off at its default, so that a user who never
        // opens the "詳細設定" section counts as before, and config.json keeps its eight keys.
        {.key = "color_tol_gray",
         .kind = SettingKind::OptionalReal,
         .analysis = &AnalysisParams::color_tol_gray,
         .name = "灰色の許容誤差",
         .label = "灰色の許容誤差:",
         .widget = "ent_tol_gray",
         .width_chars = 5,
         .option = "--gray-tolerance",
         .value_name = "T",
         .help_ja = "灰色だけの色の許容誤差（空: 色の許容誤差を使う）",
         .help_en = "gray's own colour tolerance (empty: --tolerance)",
         .optional = true,
         .tooltip = "灰色の四角形にだけ使う色の許容誤差です。\n空欄のときは「色の許容誤差」を使います。",
         .advanced = true},
        {.key = "color_tol_red",
         .kind = SettingKind::OptionalReal,
         .analysis = &AnalysisParams::color_tol_red,
         .name = "赤色の許容誤差",
         .label = "赤色の許容誤差:",
         .widget = "ent_tol_red",
         .width_chars = 5,
         .option = "--red-tolerance",
         .value_name = "T",
         .help_ja = "赤色だけの色の許容誤差（空: 色の許容誤差を使う）",
         .help_en = "red's own colour tolerance (empty: --tolerance)",
         .optional = true,
         .tooltip = "赤色の四角形にだけ使う色の許容誤差です。\n空欄のときは「色の許容誤差」を使います。",
         .advanced = true},
        {.key = "color_tol_pink",
         .kind = SettingKind::OptionalReal,
         .analysis = &AnalysisParams::color_tol_pink,
         .name = "桃色の許容誤差",
         .label = "桃色の許容誤差:",
         .widget = "ent_tol_pink",
         .width_chars = 5,
         .option = "--pink-tolerance",
         .value_name = "T",
         .help_ja = "桃色だけの色の許容誤差（空: 色の許容誤差を使う）",
         .help_en = "pink's own colour tolerance (empty: --tolerance)",
         .optional = true,
         .tooltip = "桃色の四角形にだけ使う色の許容誤差です。\n空欄のときは「色の許容誤差」を使います。",
         .advanced = true},
        {.key = "background",
         .kind = SettingKind::OptionalColour,
         .analysis = &AnalysisParams::background,
         .name = "背景（紙）の色",
         .label = "背景（紙）の色:",
         .widget = "ent_background",
         .width_chars = 9,
         .option = "--background",
         .value_name = "HEX",
         .help_ja = "背景（紙）のカラーコード（空: なし）",
         .help_en = "colour code of the paper (empty: none)",
         .optional = true,
         .tooltip = "紙の色です。どの対象色よりもこの色に近い画素は数えません。\n"
                    "空欄のときは使いません（縁の除去などは白を紙とみなします）。",
         .advanced = true},
        {.key = "toward_paper",
         .kind = SettingKind::Real,
         .analysis = &AnalysisParams::toward_paper,
         .name = "紙側への広がり",
         .label = "紙側への広がり:",
         .widget = "spin_toward_paper",
         .spin = {0.0, 1.0, 0.05},
         .width_chars = 5,
         .option = "--toward-paper",
         .value_name = "S",
         .help_ja = "対象色から紙の色へ向かって対象色とみなす割合 (0〜1、0: なし)",
         .help_en = "share of the way from a target colour to the paper still taken as it (0..1; 0: off)",
         .optional = true,
         .accepted = Accepted{0.0, 1.0},
         .tooltip = "対象色から紙の色（未指定なら白）へこの割合まで寄った色も対象色とみなします。\n"
                    "ぼやけて薄くなった細い枠や小さな四角形を拾います。0 で無効。",
         .advanced = true},
        {.key = "smoothing",
         .kind = SettingKind::Integer,
         .analysis = &AnalysisParams::smoothing,
         .name = "平滑化 (メディアン)",
         .label = "平滑化 (メディアン):",
         .widget = "spin_smoothing",
         .spin = {0, 5, 1},
         .width_chars = 3,
         .option = "--smoothing",
         .value_name = "N",
         .help_ja = "色を分ける前のメディアンフィルターの大きさ (3 か 5、0: なし)",
         .help_en = "median filter size before classifying (3 or 5; 0: none)",
         .optional = true,
         .accepted = Accepted{0, 5},
         .tooltip = "色を分ける前に N×N 画素のメディアンフィルターをかけ、JPEG のノイズや点を消します。\n"
                    "3 か 5。0 で無効。",
         .advanced = true},
        {.key = "fringe_radius",
         .kind = SettingKind::Integer,
         .analysis = &AnalysisParams::fringe_radius,
         .name = "縁の除去 (px)",
         .label = "縁の除去 (px):",
         .widget = "spin_fringe_radius",
         .spin = {0, 10, 1},
         .width_chars = 3,
         .option = "--fringe-radius",
         .value_name = "N",
         .help_ja = "濃い色からこの距離 (px) 以内の対象色を縁として除く (0: なし)",
         .help_en = "drop target pixels this near something darker (px; 0: off)",
         .optional = true,
         .accepted = Accepted{0, 100},
         .tooltip = "より濃い色（赤い四角形、黒い文字など）からこの画素数以内にある対象色の画素は、\n"
                    "その縁（にじみ）とみなして数えません。0 で無効。",
         .advanced = true},
        {.key = "max_area",
         .kind = SettingKind::Integer,
         .analysis = &AnalysisParams::max_area,
         .name = "最大面積",
         .label = "最大面積 (px):",
         .widget = "spin_max_area",
         .spin = {0, 10000000, 100},
         .width_chars = 8,
         .option = "--max-area",
         .value_name = "N",
         .help_ja = "最大面積 (px)（0: 制限なし）",
         .help_en = "largest area in pixels (0: no limit)",
         .optional = true,
         .accepted = Accepted{0, 1e15},
         .tooltip = "これより面積の大きい領域は四角形とみなしません。0 で制限なし。",
         .advanced = true},
        {.key = "max_side",
         .kind = SettingKind::Integer,
         .analysis = &AnalysisParams::max_side,
         .name = "最大辺",
         .label = "最大辺 (px):",
         .widget = "spin_max_side",
         .spin = {0, 100000, 1},
         .width_chars = 6,
         .option = "--max-side",
         .value_name = "N",
         .help_ja = "外接矩形の長い辺の上限 (px)（0: 制限なし）",
         .help_en = "longest side of a square's box in pixels (0: no limit)",
         .optional = true,
         .accepted = Accepted{0, 1000000},
         .tooltip = "外接矩形の辺がこれより長い領域は四角形とみなしません。0 で制限なし。",
         .advanced = true},
        {.key = "min_side",
         .kind = SettingKind::Integer,
         .analysis = &AnalysisParams::min_side,
         .name = "最小辺",
         .label = "最小辺 (px):",
         .widget = "spin_min_side",
         .spin = {0, 100000, 1},
         .width_chars = 6,
         .option = "--min-side",
         .value_name = "N",
         .help_ja = "外接矩形の短い辺の下限 (px)（0: 制限なし）",
         .help_en = "shortest side of a square's box in pixels (0: no limit)",
         .optional = true,
         .accepted = Accepted{0, 1000000},
         .tooltip = "外接矩形の辺がこれより短い領域（細い線や点）は四角形とみなしません。0 で制限なし。",
         .advanced = true},
        {.key = "min_aspect",
         .kind = SettingKind::Real,
         .analysis = &AnalysisParams::min_aspect,
         .name = "縦横の比",
         .label = "縦横の比:",
         .widget = "spin_min_aspect",
         .spin = {0.0, 1.0, 0.05},
         .width_chars = 5,
         .option = "--min-aspect",
         .value_name = "S",
         .help_ja = "外接矩形の短い辺と長い辺の比の下限（0〜1、0: なし）",
         .help_en = "least ratio of the shorter side of a square's box to its longer side (0..1; 0: off)",
         .optional = true,
         .accepted = Accepted{0.0, 1.0},
         .tooltip = "外接矩形の短い辺が長い辺のこの割合に満たない領域（文字の一画、線の切れ端）は\n"
                    "四角形とみなしません。0 で無効（縦横比 1:4 から 4:1 までの決まった範囲だけを使います）。",
         .advanced = true},
        {.key = "white_level",
         .kind = SettingKind::Integer,
         .analysis = &AnalysisParams::white_level,
         .name = "白とみなす明るさ",
         .label = "白とみなす明るさ:",
         .widget = "spin_white_level",
         .spin = {0, 255, 1},
         .width_chars = 4,
         .option = "--white-level",
         .value_name = "L",
         .help_ja = "中が白かを調べるとき白とみなす明るさ (0〜255)",
         .help_en = "level from which a pixel is white in the interior test (0..255)",
         .optional = true,
         .accepted = Accepted{0, 255},
         .tooltip = "枠の中が白いだけの領域を除くとき、R・G・B がすべてこの値以上の画素を白とみなします。\n"
                    "255 で純白だけ（標準）。",
         .advanced = true},
        {.key = "min_surround",
         .kind = SettingKind::Real,
         .analysis = &AnalysisParams::min_surround,
         .name = "周囲の紙の割合",
         .label = "周囲の紙の割合:",
         .widget = "spin_min_surround",
         .spin = {0.0, 1.0, 0.05},
         .width_chars = 5,
         .option = "--min-surround",
         .value_name = "S",
         .help_ja = "四角形のすぐ外で紙の色である画素の割合の下限 (0〜1、0: なし)",
         .help_en = "least share of paper just outside a box (0..1; 0: off)",
         .optional = true,
         .accepted = Accepted{0.0, 1.0},
         .tooltip = "四角形は紙の上に単独で描かれているものとし、外接矩形の 2〜3 画素外側で\n"
                    "紙の色に近い画素がこの割合に満たない領域は数えません。0 で無効。\n"
                    "紙との差（インク）を使うときは、その帯の左右と上で、紙との差がインクの半分に\n"
                    "満たない画素の割合です（薄い線の切れ端、写真の角、文字の行の一部を除きます）。",
         .advanced = true},
        {.key = "min_core_share",
         .kind = SettingKind::Real,
         .analysis = &AnalysisParams::min_core_share,
         .name = "芯の割合",
         .label = "芯の割合:",
         .widget = "spin_min_core_share",
         .spin = {0.0, 1.0, 0.05},
         .width_chars = 5,
         .option = "--min-core-share",
         .value_name = "S",
         .help_ja = "塗りの四角形で対象色にごく近い画素の割合の下限 (0〜1、0: なし)",
         .help_en = "least share of a filled square close to its colour (0..1; 0: off)",
         .optional = true,
         .accepted = Accepted{0.0, 1.0},
         .tooltip = "塗りつぶしの四角形は一色で塗られているものとし、許容誤差内の画素のうち\n"
                    "許容誤差の半分以内の画素がこの割合に満たない領域は数えません。0 で無効。",
         .advanced = true},
        {.key = "min_contrast",
         .kind = SettingKind::Real,
         .analysis = &AnalysisParams::min_contrast,
         .name = "周囲との差",
         .label = "周囲との差:",
         .widget = "spin_min_contrast",
         .spin = {0.0, 1.0, 0.05},
         .width_chars = 5,
         .option = "--min-contrast",
         .value_name = "S",
         .help_ja = "四角形の周りの色と対象色との差の下限（紙との差に対する割合、0〜1、0: なし）",
         .help_en = "least difference of the surroundings from the colour, share of the paper's (0..1; 0: off)",
         .optional = true,
         .accepted = Accepted{0.0, 1.0},
         .tooltip = "外接矩形の 2〜3 画素外側の平均の色が対象色に近すぎる領域（同じ色の広い面の一部など）は\n"
                    "数えません。差は紙の色と対象色との差に対する割合で、0 で無効。",
         .advanced = true},
        {.key = "ink_contrast",
         .kind = SettingKind::Real,
         .analysis = &AnalysisParams::ink_contrast,
         .name = "紙との差（インク）",
         .label = "紙との差（インク）:",
         .widget = "spin_ink_contrast",
         .spin = {0.0, 200.0, 1.0},
         .width_chars = 5,
         .option = "--ink-contrast",
         .value_name = "D",
         .help_ja = "各所の紙の色からこの色の距離以上離れた画素をインクとし、つながったインクを一つの領域として"
                    "その濃い部分の色で分ける（0: なし）",
         .help_en = "read pixels at least this colour distance from their local paper as ink, and judge each "
                    "connected piece of ink by the colour of its stronger pixels (0: off)",
         .optional = true,
         .accepted = Accepted{0.0, 442.0},
         .tooltip =
             "0 より大きいと、画像の各所の紙の色を周りから推定してそれに対する色で画素を読み、紙から\n"
             "この距離以上離れた画素をインクとします。つながったインクの塊を一つの領域とし、その濃い部分\n"
             "の色にいちばん近い対象カラーで数えます（照明のむら、色の付いた紙、ぼけた枠線、縁のにじみに強い）。\n"
             "このとき背景（紙）の色・平滑化・縁の除去・周囲の紙の割合・芯の割合・周囲との差は使いません。0 で無効。",
         .advanced = true},
        {.key = "min_edge_cover",
         .kind = SettingKind::Real,
         .analysis = &AnalysisParams::min_edge_cover,
         .name = "辺の埋まり",
         .label = "辺の埋まり:",
         .widget = "spin_min_edge_cover",
         .spin = {0.0, 1.0, 0.05},
         .width_chars = 5,
         .option = "--min-edge-cover",
         .value_name = "S",
         .help_ja = "インクの塊が外接矩形の四辺を覆う割合の下限（紙との差（インク）を使うとき、0〜1、0: なし）",
         .help_en = "least share of its box's four sides a piece of ink covers (with --ink-contrast; 0..1; 0: off)",
         .optional = true,
         .accepted = Accepted{0.0, 1.0},
         .tooltip = "紙との差（インク）を使うとき、外接矩形の四辺に沿った帯をこの割合以上覆わないインクの塊\n"
                    "（文字、線、しみ）は数えません。塗りの四角形も枠線の四角形も四辺をすべて覆います。0 で無効。",
         .advanced = true},
        {.key = "hue_tol",
         .kind = SettingKind::Real,
         .analysis = &AnalysisParams::hue_tol,
         .name = "色合いの許容差",
         .label = "色合いの許容差:",
         .widget = "spin_hue_tol",
         .spin = {0.0, 442.0, 1.0},
         .width_chars = 5,
         .option = "--hue-tol",
         .value_name = "D",
         .help_ja = "赤・桃色の塊の色合いが対象カラーの色合いから外れてよい色の距離（紙との差（インク）を使うとき、"
                    "0: なし）",
         .help_en = "how far a red or pink piece of ink may stray from its target colour's hue, as a colour distance "
                    "(with --ink-contrast; 0: off)",
         .optional = true,
         .accepted = Accepted{0.0, 442.0},
         .tooltip = "紙との差（インク）を使うとき、赤・桃色の塊は対象カラーと同じ色合いでなければなりません。\n"
                    "淡くなった色やくすんだ色は同じ色合いのまま、茶色・橙色・紫の印は色合いがずれます。\n"
                    "そのずれ（灰色を除いた色の向きの差、色の距離）がこの値を超える塊は数えません。\n"
                    "灰色のように色合いのない対象カラーには使いません。0 で無効。\n"
                    "有効なとき、細い枠線（JPEG で色が灰色へ半分ほど抜けたもの）は、色合いが合い、\n"
                    "色の 4 割以上が残っていれば、色の許容誤差を超えていても数えます。\n"
                    "色合いが外れた枠が、内側の色（にじんだ塗り）より濃い枠線で囲まれていれば、\n"
                    "外側 2 px の枠線の色で判定し直し、色合いの合う対象カラーのうち最も近いものとします。",
         .advanced = true},
        {.key = "hue_tol_gray",
         .kind = SettingKind::OptionalReal,
         .analysis = &AnalysisParams::hue_tol_gray,
         .name = "灰色の色合いの許容差",
         .label = "灰色の色合いの許容差:",
         .widget = "ent_hue_tol_gray",
         .width_chars = 5,
         .option = "--gray-hue-tol",
         .value_name = "D",
         .help_ja = "灰色だけの色合いの許容差（空: 色合いの許容差を使う）",
         .help_en = "gray's own hue tolerance (empty: --hue-tol)",
         .optional = true,
         .accepted = Accepted{0.0, 442.0},
         .tooltip = "紙との差（インク）を使うとき、灰色の塊にだけ使う色合いの許容差です。\n"
                    "空欄のときは「色合いの許容差」を使います。0 で灰色の色合いを調べません。",
         .advanced = true},
        {.key = "hue_tol_red",
         .kind = SettingKind::OptionalReal,
         .analysis = &AnalysisParams::hue_tol_red,
         .name = "赤色の色合いの許容差",
         .label = "赤色の色合いの許容差:",
         .widget = "ent_hue_tol_red",
         .width_chars = 5,
         .option = "--red-hue-tol",
         .value_name = "D",
         .help_ja = "赤色だけの色合いの許容差（空: 色合いの許容差を使う）",
         .help_en = "red's own hue tolerance (empty: --hue-tol)",
         .optional = true,
         .accepted = Accepted{0.0, 442.0},
         .tooltip = "紙との差（インク）を使うとき、赤色の塊にだけ使う色合いの許容差です。\n"
                    "空欄のときは「色合いの許容差」を使います。0 で赤色の色合いを調べません。",
         .advanced = true},
        {.key = "hue_tol_pink",
         .kind = SettingKind::OptionalReal,
         .analysis = &AnalysisParams::hue_tol_pink,
         .name = "桃色の色合いの許容差",
         .label = "桃色の色合いの許容差:",
         .widget = "ent_hue_tol_pink",
         .width_chars = 5,
         .option = "--pink-hue-tol",
         .value_name = "D",
         .help_ja = "桃色だけの色合いの許容差（空: 色合いの許容差を使う）",
         .help_en = "pink's own hue tolerance (empty: --hue-tol)",
         .optional = true,
         .accepted = Accepted{0.0, 442.0},
         .tooltip = "紙との差（インク）を使うとき、桃色の塊にだけ使う色合いの許容差です。\n"
                    "空欄のときは「色合いの許容差」を使います。0 で桃色の色合いを調べません。",
         .advanced = true},
        {.key = "toward_ink",
         .kind = SettingKind::Real,
         .analysis = &AnalysisParams::toward_ink,
         .name = "濃い側への広がり",
         .label = "濃い側への広がり:",
         .widget = "spin_toward_ink",
         .spin = {0.0, 1.0, 0.05},
         .width_chars = 5,
         .option = "--toward-ink",
         .value_name = "S",
         .help_ja = "色合いのある対象色から濃く鮮やかな側へ対象色とみなす割合（紙との差（インク）を使うとき、0〜1、"
                    "0: なし）",
         .help_en = "share of the way from a target colour with a hue towards a darker, stronger colour still taken "
                    "as it (with --ink-contrast; 0..1; 0: off)",
         .optional = true,
         .accepted = Accepted{0.0, 1.0},
         .tooltip = "紙との差（インク）を使うとき、色合いのある対象カラー（赤・桃色など）から、紙と反対の側\n"
                    "（より濃く、より鮮やかな同じ色合い）へこの割合まで寄った色も対象色とみなします。\n"
                    "細い枠線や小さな四角形は薄く写るため、それを見本にすると濃く塗られた四角形が外れます。\n"
                    "それを拾う設定です。灰色のように色合いのない対象カラーには使いません（濃い灰色は文字です）。\n"
                    "0 で無効。",
         .advanced = true},
    };
}

// Gives the lower-case "#rrggbb" form, so red 255, green 0 and blue 128 become "#ff0080".
std::string colour_text(Rgb colour) {
    // Room for '#', six hex digits and the terminating null, with nothing to spare.
    char code[8];
    // The masks hold each channel to 0..255, so `%02x` writes exactly two digits and the text
    // always fills the buffer without being cut. A channel of 5 is padded to "05".
    std::snprintf(code, sizeof code, "#%02x%02x%02x", colour.r & 0xff, colour.g & 0xff, colour.b & 0xff);
    return code;
}

// An end of a range as a person writes it: "0", "255", "1", "0.5".
std::string limit_text(double limit) {
    // A whole number is written through the integer form, so 442.0 is shown as an integer. The
    // size test runs before the cast and keeps it inside the range of std::int64_t, where an
    // out-of-range double would be undefined behaviour. It is a strict test: 1e15 itself, the
    // upper limit of "max_area", goes to format_real, as an infinity or a NaN would.
    if (limit == std::floor(limit) && std::abs(limit) < 1e15) return format_integer(static_cast<std::int64_t>(limit));
    return format_real(limit);
}

}  // namespace

// The rows live until the program ends and are never changed after they are built, so pointers to
// them, as handed out by find_setting_row and kept in FieldProblem, stay valid. Copying a row and
// passing the copy to read_field would lose that guarantee.
const std::vector<SettingRow>& setting_rows() {
    // A function-local static is initialised once, on the first call, even if several threads
    // arrive together. It also means that code running during static initialisation elsewhere
    // finds the table complete.
    static const std::vector<SettingRow> rows = make_rows();
    return rows;
}

// A linear search by exact, case-sensitive key. It returns the first match, so a second row with
// the same key could not be reached this way; an unknown key gives a null pointer that the caller
// must check.
const SettingRow* find_setting_row(std::string_view key) {
    for (const SettingRow& row : setting_rows()) {
        if (row.key == key) return &row;
    }
    return nullptr;
}

// Visits the member pointer held in `row.analysis`, reads that member from `params` and formats it
// by its C++ type. The row's kind plays no part here, unlike in read_field.
std::string field_text(const SettingRow& row, const AnalysisParams& params) {
    // The lambda is compiled once for each alternative of AnalysisField, which is why the tests
    // inside are `if constexpr`: a branch such as `*value` would not compile for a plain double.
    // The stated return type lets the empty braces, the string literals and the formatted strings
    // all become a std::string. A type newly added to AnalysisField needs its own branch here,
    // because one that matches none would reach the end without returning a value.
    return std::visit(
        [&params](auto field) -> std::string {
            using Field = decltype(field);
            // The monostate alternative is no member pointer, so `params.*field` must not even be
            // compiled for it.
            if constexpr (std::is_same_v<Field, std::monostate>) {
                return {};
            } else {
                const auto& value = params.*field;
                using Value = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<Value, std::int64_t> || std::is_same_v<Value, int>) {
                    return format_integer(value);
                }
                if constexpr (std::is_same_v<Value, double>) return format_real(value);
                if constexpr (std::is_same_v<Value, bool>) return switch_text(value);
                if constexpr (std::is_same_v<Value, Rgb>) return colour_text(value);
                // An unset optional is written as an empty text, which read_field turns back into
                // unset for the optional kinds. A set value of 0 stays distinct from it: it is
                // written as a number, not as an empty text.
                if constexpr (std::is_same_v<Value, std::optional<double>>) return value ? format_real(*value) : "";
                if constexpr (std::is_same_v<Value, std::optional<Rgb>>) return value ? colour_text(*value) : "";
            }
        },
        row.analysis);
}

// The folder has to be handled before field_text, which would give an empty text for a row without
// a member. `home` matters for that row alone; callers asking about other rows may leave it out.
std::string default_field_text(const SettingRow& row, std::string_view home) {
    if (row.kind == SettingKind::Folder) return join_path(std::string(home), kDefaultOutputFolderName);
    // Built once and only read afterwards, so every default text comes from the same
    // default-constructed AnalysisParams that read_analysis_fields also starts from.
    static const AnalysisParams defaults;
    return field_text(row, defaults);
}

// OptionalReal counts as a number although its text may be empty, so a true result does not
// promise that there is a number to parse.
bool is_number_kind(SettingKind kind) {
    return kind == SettingKind::Integer || kind == SettingKind::Real || kind == SettingKind::OptionalReal;
}

bool is_colour_kind(SettingKind kind) { return kind == SettingKind::Colour || kind == SettingKind::OptionalColour; }

// Only a missing key falls back to the default. A key that is present with an empty text returns
// that empty text, and read_field then decides what it means: unset for an optional kind, a blank
// to be parsed for the others.
std::string field_of(const FieldTexts& fields, const SettingRow& row) {
    // The map's transparent comparator, std::less<>, lets the string_view key be looked up without
    // first making a std::string.
    if (const auto it = fields.find(row.key); it != fields.end()) return it->second;
    // No home folder is known here, so a missing folder is returned as an empty text instead of a
    // default path that would lack its home part.
    return row.kind == SettingKind::Folder ? std::string() : default_field_text(row);
}

FieldTexts default_fields(std::string_view home) {
    FieldTexts fields;
    // The map owns its keys, so the view is copied into a std::string. The map sorts by key, so
    // code that needs the table's order must walk setting_rows() and look each key up, as
    // read_analysis_fields does. With a repeated key the later row's default would replace the
    // earlier one.
    for (const SettingRow& row : setting_rows()) fields[std::string(row.key)] = default_field_text(row, home);
    return fields;
}

// Parses by the row's kind, then checks numbers against the row's accepted range. Three sorts of
// failure come out, and problem_text tells them apart afterwards: a number outside the range
// carries the range as its reason, a colour carries the parser's reason, and text that is no
// number carries an empty reason. `row` must outlive the result, because a FieldProblem keeps its
// address; the text is copied, so the view may end sooner.
Result<SettingValue, FieldProblem> read_field(const SettingRow& row, std::string_view text) {
    // Returns the same type as read_field so that a failure can be passed on unchanged. On success
    // the value inside is only a placeholder, and the caller builds the real one.
    const auto within = [&](double value) -> Result<SettingValue, FieldProblem> {
        // Written as the negation of "inside the range" so that a NaN is refused too: each
        // comparison with a NaN is false, whereas testing `value < minimum || value > maximum`
        // would let it through. Both ends pass, so with a range of 0 to 255 the number 255 reads
        // and 256 does not.
        if (row.accepted && !(value >= row.accepted->minimum && value <= row.accepted->maximum)) {
            return fail(FieldProblem{
                &row, std::string(text),
                messages::range_text(limit_text(row.accepted->minimum), limit_text(row.accepted->maximum))});
        }
        return SettingValue{};
    };
    // Blanks alone count as empty, but only the two optional kinds look at this flag.
    const bool empty = trim(text).empty();
    switch (row.kind) {
        case SettingKind::Integer:
            if (const std::optional<std::int64_t> value = parse_integer(text)) {
                // The comparison is made in double, which is exact for integers up to 2^53. The
                // largest accepted limit in the table, 1e15, lies below that, so rounding cannot
                // carry a number across a limit.
                if (auto checked = within(static_cast<double>(*value)); !checked) return checked;
                // The value is stored as std::int64_t even when the member is an int; put_into
                // does the narrowing.
                return SettingValue{*value};
            }
            // Leaves the switch for the common failure at the end, whose empty reason marks the
            // text as not a number at all.
            break;
        case SettingKind::OptionalReal:
            // Must come before the fall through to Real: an empty optional field is a valid unset
            // value, not a number that failed to parse. It also skips the range check, so an unset
            // value is accepted whatever the row's range is.
            if (empty) return SettingValue{};
            [[fallthrough]];
        case SettingKind::Real:
            if (const std::optional<double> value = parse_real(text)) {
                if (auto checked = within(*value); !checked) return checked;
                return SettingValue{*value};
            }
            break;
        // The comparison is exact and cannot fail: "True" or " true" with a leading blank gives
        // false with no problem reported.
        case SettingKind::Switch: return SettingValue{text == kSwitchOn};
        case SettingKind::OptionalColour:
            // As with OptionalReal, blanks mean unset and must be caught before the text reaches
            // hex_to_rgb.
            if (empty) return SettingValue{};
            [[fallthrough]];
        case SettingKind::Colour: {
            Result<Rgb> colour = hex_to_rgb(text);
            if (colour) return SettingValue{colour.value()};
            // The parser's reason is kept so that the message can say what is wrong with the code,
            // which for a number is known from the row's kind alone.
            return fail(FieldProblem{&row, std::string(text), colour.error()});
        }
        case SettingKind::Folder: return SettingValue{path_text(text)};
    }
    // Reached only by the number kinds when parsing failed. The reason must stay empty, since
    // problem_text takes a number's non-empty reason for a range.
    return fail(FieldProblem{&row, std::string(text), {}});
}

// `problem.row` must be set; a default-constructed FieldProblem holds a null pointer and would be
// dereferenced here.
std::string problem_text(const FieldProblem& problem) {
    const SettingRow& row = *problem.row;
    // Colours are tested first because their problems carry a reason as well and would otherwise
    // be reported as a number out of range.
    if (is_colour_kind(row.kind)) return messages::field_not_a_colour_code(row.name, problem.text, problem.reason);
    if (!problem.reason.empty()) return messages::field_out_of_range(row.name, problem.text, problem.reason);
    // What remains is a number with no reason, meaning text that did not parse. For "min_area" the
    // message asks for an integer; for "color_tol" it falls to the general number message below.
    if (row.kind == SettingKind::Integer) return messages::field_not_an_integer(row.name, problem.text);
    return messages::field_not_a_number(row.name, problem.text);
}

// Follows the same order of tests as problem_text, so both describe a given problem as the same
// sort of failure; a new sort has to be added to both. The number notes leave out the typed text.
std::string problem_note(const FieldProblem& problem) {
    const SettingRow& row = *problem.row;
    if (is_colour_kind(row.kind)) return messages::field_note_not_a_colour_code(row.name, problem.reason);
    if (!problem.reason.empty()) return messages::field_note_out_of_range(row.name, problem.reason);
    if (row.kind == SettingKind::Integer) return messages::field_note_not_an_integer(row.name);
    return messages::field_note_not_a_number(row.name);
}

// Writes through the row's member pointer. A value whose type does not fit the member is ignored
// without an error and the member keeps what it had, so a row whose kind and member disagree would
// show up as a setting with no effect.
void put_into(const SettingRow& row, const SettingValue& value, AnalysisParams& params) {
    std::visit(
        [&](auto field) {
            using Field = decltype(field);
            if constexpr (!std::is_same_v<Field, std::monostate>) {
                using Value = std::decay_t<decltype(params.*field)>;
                // SettingValue has no int alternative, so an int member is looked up as
                // std::int64_t and then narrowed; std::get_if<int> would not compile. The
                // narrowing relies on read_field having checked the range first, so a value from
                // elsewhere must already fit.
                if constexpr (std::is_same_v<Value, int>) {
                    // The row's accepted values keep it within an int.
                    if (const auto* typed = std::get_if<std::int64_t>(&value)) {
                        params.*field = static_cast<int>(*typed);
                    }
                } else if constexpr (std::is_same_v<Value, std::optional<double>> ||
                                     std::is_same_v<Value, std::optional<Rgb>>) {
                    // Monostate means the field was left empty, and it has to clear the member,
                    // not skip it: `params` may already hold a value from before.
                    if (std::holds_alternative<std::monostate>(value)) {
                        // SettingValue holds the plain double or Rgb and never the optional
                        // itself, so the lookup below uses the optional's value_type.
                        params.*field = std::nullopt;
                    } else if (const auto* typed = std::get_if<typename Value::value_type>(&value)) {
                        params.*field = *typed;
                    }
                } else if (const Value* typed = std::get_if<Value>(&value)) {
                    params.*field = *typed;
                }
            }
        },
        row.analysis);
}

// Either every row read and the whole set is returned, or the first problem is returned and the
// partly filled `params` is dropped. Keys in `fields` that match no row are ignored.
Result<AnalysisParams, FieldProblem> read_analysis_fields(const FieldTexts& fields) {
    AnalysisParams params;
    for (const SettingRow& row : setting_rows()) {
        // Skips the output folder, so a bad or missing folder text never fails this call; it has
        // to be read separately.
        if (std::holds_alternative<std::monostate>(row.analysis)) continue;
        // A missing field is parsed from its default text, not left at the member's default. Every
        // default must therefore survive being formatted and read again, and must lie inside its
        // row's accepted range, or an empty `fields` would fail here. The string from field_of
        // lasts only to the end of this statement, which suffices because read_field returns
        // copies.
        Result<SettingValue, FieldProblem> value = read_field(row, field_of(fields, row));
        if (!value) return fail(value.error());
        put_into(row, value.value(), params);
    }
    return params;
}

}  // namespace sc
