/*
 * Draws UTF-8 text into black-and-white RasterImages with FreeType and HarfBuzz, or, in builds
 * without FreeType, offers stubs that draw nothing and report that. Each public function takes the
 * Fonts singleton's mutex, since faces and their sizes are shared by all callers. It then picks a
 * face (the first covering font for free text, the monospace font for cells), sizes it, shapes the
 * text into glyphs and blits each rendered glyph. Text is split into direction runs before
 * shaping, and coverage is thresholded into black dots.
 */
#include "receipt/text_drawing.h"

#if defined(PRINTCHANNEL_HAS_FREETYPE)

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "receipt/utf8_decoder.h"

namespace printchannel {

namespace {

// Where Debian puts the fonts: DejaVu (fonts-dejavu-core) first, then Noto for the scripts that
// DejaVu lacks, when they are installed.
constexpr std::array regularFonts{
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf",
    "/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf",
    "/usr/share/fonts/truetype/noto/NotoSansGeorgian-Regular.ttf",
    "/usr/share/fonts/truetype/noto/NotoSansArmenian-Regular.ttf",
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
    "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf",
};
// This list has one entry fewer than regularFonts, with no emoji font. When none of it is
// installed, fontFor falls back to the regular list.
constexpr std::array boldFonts{
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/truetype/noto/NotoSans-Bold.ttf",
    "/usr/share/fonts/truetype/noto/NotoSansArabic-Bold.ttf",
    "/usr/share/fonts/truetype/noto/NotoSansGeorgian-Bold.ttf",
    "/usr/share/fonts/truetype/noto/NotoSansArmenian-Bold.ttf",
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc",
};
// Only drawCell uses these. When they are missing, it falls back to the first font of each list.
constexpr const char* monoFont = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
constexpr const char* monoBoldFont = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf";

// DejaVu Sans Mono at 20 pixels: 12 wide, the cell of font A.
constexpr int cellPixelSize = 20;
// drawCell puts a glyph's bitmap top cellBaseline minus bitmap_top rows below the cell's top, so a
// glyph rising 15 dots starts 4 rows down.
constexpr int cellBaseline = 19;

// The HarfBuzz font keeps the FreeType face alive. pixelSize records the size last set on it, with
// 0 meaning not yet sized.
struct Face {
    FT_Face face = nullptr;
    hb_font_t* font = nullptr;
    int pixelSize = 0;
};

// FreeType's library and the faces, opened once; drawing is serialised, as FreeType faces are
// not safe to share between threads.
class Fonts {
public:
    // This is a function-local static, built on first use, and the language makes that
    // construction thread-safe.
    static Fonts& instance() {
        static Fonts fonts;
        return fonts;
    }

    std::mutex& mutex() { return mutex_; }
    // Opens the first regular font if it is not yet cached. Text counts as drawable only when that
    // font is present.
    bool ready() { return library_ != nullptr && face(regularFonts[0]) != nullptr; }

    // The face of `path` at `pixelSize`, or nullptr when the file is missing or no font.
    Face* sized(const char* path, int pixelSize) {
        Face* found = face(path);
        if (!found)
            return nullptr;
        // A face is shared by every caller, so it is resized only on a change. hb_ft_font_changed
        // makes HarfBuzz see the new metrics. The caller must hold the mutex, as the next call may
        // resize the face again.
        if (found->pixelSize != pixelSize) {
            FT_Set_Pixel_Sizes(found->face, 0, static_cast<FT_UInt>(pixelSize));
            hb_ft_font_changed(found->font);
            found->pixelSize = pixelSize;
        }
        return found;
    }

    // Only the regular list is checked, and its fonts are opened as needed. FreeType's index 0
    // means that no glyph exists.
    bool hasGlyph(char32_t character) {
        return std::any_of(regularFonts.begin(), regularFonts.end(), [&](const char* path) {
            Face* candidate = face(path);
            return candidate && FT_Get_Char_Index(candidate->face, character) != 0;
        });
    }

    // The first font of the list that has every character of `text`, else the first there is.
    const char* fontFor(std::string_view text, bool bold) {
        // Bold text searches the bold list and regular text the regular list.
        const auto& list = bold ? std::span<const char* const>(boldFonts)
                                : std::span<const char* const>(regularFonts);
        const char* fallback = nullptr;
        for (const char* path : list) {
            Face* candidate = face(path);
            if (!candidate)
                continue;
            if (!fallback)
                fallback = path;
            if (coversAll(candidate->face, text))
                return path;
        }
        // If no bold font is installed, the regular list is searched, and that search never
        // recurses again. With no font at all, the path returned is regularFonts[0], which sized
        // then answers with nullptr.
        return fallback ? fallback : (bold ? fontFor(text, false) : regularFonts[0]);
    }

private:
    // If initialisation fails, library_ stays null, so no face ever opens and ready is false.
    Fonts() {
        if (FT_Init_FreeType(&library_) != 0)
            library_ = nullptr;
    }
    // Destroying each HarfBuzz font drops the last face reference, and the library is closed only
    // after that.
    ~Fonts() {
        for (auto& [path, face] : faces_) {
            if (face.font)
                hb_font_destroy(face.font);
        }
        if (library_)
            FT_Done_FreeType(library_);
    }

    // Misses are cached too, so a missing file is looked up once. The std::less<> key lets a const
    // char* search the map without building a string.
    Face* face(const char* path) {
        auto known = faces_.find(path);
        if (known == faces_.end()) {
            Face opened;
            if (library_ && std::filesystem::exists(path) &&
                FT_New_Face(library_, path, 0, &opened.face) == 0) {
                opened.font = hb_ft_font_create_referenced(opened.face);
                FT_Done_Face(opened.face);  // the HarfBuzz font holds its own reference
            } else {
                opened.face = nullptr;
            }
            known = faces_.emplace(path, opened).first;
        }
        return known->second.face ? &known->second : nullptr;
    }

    // Control characters and invalid code points are ignored. Empty text is covered by any font,
    // so the first font present wins.
    static bool coversAll(FT_Face face, std::string_view text) {
        for (std::size_t i = 0; i < text.size();) {
            const DecodedCodePoint decoded = decodeUtf8(text, i);
            i += decoded.length;
            if (decoded.codePoint >= 0x20 && decoded.codePoint != invalidCodePoint &&
                FT_Get_Char_Index(face, decoded.codePoint) == 0)
                return false;
        }
        return true;
    }

    FT_Library library_ = nullptr;
    std::map<std::string, Face, std::less<>> faces_;  // by path; a missing font as no face
    std::mutex mutex_;
};

// Right-to-left scripts, by their blocks: Hebrew, Arabic, Syriac, Thaana, NKo and the Arabic
// presentation forms.
bool rightToLeft(char32_t c) {
    return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) ||
           (c >= 0xFE70 && c <= 0xFEFF);
}

// Latin letters and every code point from U+00C0 up are strong, so symbols in that range also set
// a direction. ASCII digits, blanks and punctuation do not.
bool strong(char32_t c) {
    if (rightToLeft(c))
        return true;
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0xC0;
}

// One run of a text in one direction.
struct Run {
    std::string text;
    bool rtl;
};

// The text cut where its direction changes; characters without a direction of their own (digits,
// blanks, signs) go with the run they are in, and those in front of the first strong character
// with the first run. Digits inside a right-to-left run form a left-to-right run of their own.
std::vector<Run> directionRuns(std::string_view text, bool& baseRtl) {
    std::vector<Run> runs;
    baseRtl = false;
    bool haveBase = false;
    for (std::size_t i = 0; i < text.size();) {
        const DecodedCodePoint decoded = decodeUtf8(text, i);
        const std::string_view bytes = text.substr(i, decoded.length);
        i += decoded.length;
        const char32_t c = decoded.codePoint;
        // A character with no direction of its own continues the run before it.
        bool rtl = runs.empty() ? false : runs.back().rtl;
        if (strong(c)) {
            rtl = rightToLeft(c);
            if (!haveBase) {
                baseRtl = rtl;
                haveBase = true;
                // If neutral characters came before the first strong one, their single run takes
                // that strong character's direction. So "- " followed by a Hebrew letter stays one
                // right-to-left run.
                if (runs.size() == 1)
                    runs.back().rtl = rtl;
            }
        } else if (c >= '0' && c <= '9') {
            rtl = false;
        } else if (!runs.empty() && runs.back().rtl && c != ' ') {
            rtl = true;
        }
        // For two Hebrew letters, a blank, "5" and a Hebrew letter, this gives three runs: the
        // letters with the blank (right to left), "5" (left to right), then the last letter (right
        // to left).
        if (runs.empty() || runs.back().rtl != rtl)
            runs.push_back({std::string(), rtl});
        runs.back().text += bytes;
    }
    return runs;
}

struct ShapedGlyph {
    unsigned index;
    int x;  // pen position plus offset, in 1/64 dot
    int y;
};

// The glyphs of `text` from pen position 0 in visual order, and the advance of the whole.
int shape(Face& face, std::string_view text, std::vector<ShapedGlyph>& glyphs) {
    bool baseRtl = false;
    std::vector<Run> runs = directionRuns(text, baseRtl);
    // With a right-to-left base the run order is reversed, so the text's first run ends up
    // rightmost. HarfBuzz reverses the glyphs within each right-to-left run.
    if (baseRtl)
        std::reverse(runs.begin(), runs.end());
    int pen = 0;
    hb_buffer_t* buffer = hb_buffer_create();
    for (const Run& run : runs) {
        hb_buffer_reset(buffer);
        hb_buffer_add_utf8(buffer, run.text.data(), static_cast<int>(run.text.size()), 0,
                           static_cast<int>(run.text.size()));
        // Script and language are guessed from the run, then the direction is set explicitly,
        // overriding the guess.
        hb_buffer_guess_segment_properties(buffer);
        hb_buffer_set_direction(buffer, run.rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
        hb_shape(face.font, buffer, nullptr, 0);
        unsigned count = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
        const hb_glyph_position_t* position = hb_buffer_get_glyph_positions(buffer, &count);
        for (unsigned g = 0; g < count; ++g) {
            // Positions stay in HarfBuzz's 1/64-dot units, and the pen carries over from run to
            // run, so all the runs line up on one line.
            glyphs.push_back({info[g].codepoint, pen + position[g].x_offset, position[g].y_offset});
            pen += position[g].x_advance;
        }
    }
    hb_buffer_destroy(buffer);
    return pen;
}

// Sets the dots of the rendered glyph in `face` where it covers half a dot or more.
void blit(RasterImage& image, FT_Face face, int left, int top, int scaleX, int scaleY) {
    // Coverage runs from 0 to 255, so 128 is about half a dot. Each covered pixel becomes a block
    // of scaleX by scaleY dots, and dots outside the image are dropped one by one.
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    for (unsigned row = 0; row < bitmap.rows; ++row) {
        for (unsigned column = 0; column < bitmap.width; ++column) {
            if (bitmap.buffer[row * static_cast<unsigned>(bitmap.pitch) + column] < 128)
                continue;
            for (int sy = 0; sy < scaleY; ++sy) {
                for (int sx = 0; sx < scaleX; ++sx) {
                    const int x = left + static_cast<int>(column) * scaleX + sx;
                    const int y = top + static_cast<int>(row) * scaleY + sy;
                    if (x >= 0 && y >= 0 && x < image.width && y < image.height)
                        image.setBlack(x, y);
                }
            }
        }
    }
}

}  // namespace

bool canDrawText() {
    Fonts& fonts = Fonts::instance();
    const std::lock_guard lock(fonts.mutex());
    // The lock is held because ready may open the first font.
    return fonts.ready();
}

bool hasGlyph(char32_t character) {
    Fonts& fonts = Fonts::instance();
    const std::lock_guard lock(fonts.mutex());
    return fonts.hasGlyph(character);
}

// The advance is rounded up to whole dots, so 770/64 becomes 13. Ascent and descent come from the
// face's size metrics, so they are the same for every text in that face and size. FreeType's
// descender is negative, hence the sign change.
TextExtent measureText(std::string_view text, int pixelSize, bool bold) {
    Fonts& fonts = Fonts::instance();
    const std::lock_guard lock(fonts.mutex());
    Face* face = fonts.sized(fonts.fontFor(text, bold), pixelSize);
    if (!face)
        return {};
    std::vector<ShapedGlyph> glyphs;
    const int advance = shape(*face, text, glyphs);
    const FT_Size_Metrics& metrics = face->face->size->metrics;
    // Returning an empty extent when no font is found makes the text measure zero.
    return {(advance + 63) / 64, static_cast<int>((metrics.ascender + 63) / 64),
            static_cast<int>((-metrics.descender + 63) / 64)};
}

// The face is chosen for the whole text, so one line is never drawn in mixed fonts.
void drawText(RasterImage& image, int x, int baseline, std::string_view text, int pixelSize,
              bool bold) {
    Fonts& fonts = Fonts::instance();
    const std::lock_guard lock(fonts.mutex());
    Face* face = fonts.sized(fonts.fontFor(text, bold), pixelSize);
    if (!face)
        return;
    std::vector<ShapedGlyph> glyphs;
    shape(*face, text, glyphs);
    for (const ShapedGlyph& glyph : glyphs) {
        // A glyph that fails to load or render is skipped, and the ones after it keep their shaped
        // positions.
        if (FT_Load_Glyph(face->face, glyph.index, FT_LOAD_DEFAULT) != 0 ||
            FT_Render_Glyph(face->face->glyph, FT_RENDER_MODE_NORMAL) != 0)
            continue;
        const FT_GlyphSlot slot = face->face->glyph;
        // Offsets are rounded to the nearest dot by adding half of 64 before dividing. bitmap_left
        // and bitmap_top then place the bitmap relative to the pen and the baseline.
        blit(image, face->face, x + (glyph.x + 32) / 64 + slot->bitmap_left,
             baseline - (glyph.y + 32) / 64 - slot->bitmap_top, 1, 1);
    }
}

void drawCell(RasterImage& image, int x, int top, char32_t character, bool bold, bool wide,
              bool tall) {
    Fonts& fonts = Fonts::instance();
    const std::lock_guard lock(fonts.mutex());
    // The monospace font keeps every character in its fixed-width cell. Without it, the first font
    // of the list is used, whose widths differ.
    Face* face = fonts.sized(bold ? monoBoldFont : monoFont, cellPixelSize);
    if (!face)
        face = fonts.sized(bold ? boldFonts[0] : regularFonts[0], cellPixelSize);
    if (!face)
        return;
    // A character the font lacks gives index 0, the font's missing-glyph shape, which is drawn in
    // its place.
    const FT_UInt index = FT_Get_Char_Index(face->face, character);
    if (FT_Load_Glyph(face->face, index, FT_LOAD_DEFAULT) != 0 ||
        FT_Render_Glyph(face->face->glyph, FT_RENDER_MODE_NORMAL) != 0)
        return;
    const FT_GlyphSlot slot = face->face->glyph;
    const int scaleX = wide ? 2 : 1;
    const int scaleY = tall ? 2 : 1;
    // The offsets are scaled with the bitmap, so an enlarged glyph grows from the cell's top left
    // corner. A tall glyph with bitmap_top 15 starts (19 - 15) * 2 = 8 rows down.
    blit(image, face->face, x + slot->bitmap_left * scaleX,
         top + (cellBaseline - slot->bitmap_top) * scaleY, scaleX, scaleY);
}

}  // namespace printchannel

#else

namespace printchannel {

// Without FreeType every query answers false or empty, so callers that check canDrawText draw
// nothing.
bool canDrawText() {
    return false;
}

bool hasGlyph(char32_t) {
    return false;
}

TextExtent measureText(std::string_view, int, bool) {
    return {};
}

void drawText(RasterImage&, int, int, std::string_view, int, bool) {}

void drawCell(RasterImage&, int, int, char32_t, bool, bool, bool) {}

}  // namespace printchannel

#endif
