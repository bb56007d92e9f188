#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "receipt/printer_signals.h"

namespace printchannel {

// A capability profile that is missing, broken or lacks a requested code page.
class PrinterProfileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One character code table of a printer: the n of ESC t n and its name ("CP866").
struct CodePage {
    std::uint8_t number;
    std::string name;

    bool operator==(const CodePage&) const = default;
};

// How the texts of a receipt become bytes.
enum class TextEncoding {
    single,     // code page 866 throughout, what it lacks spelled out ("single" in a profile)
    automatic,  // each character from a code page of the profile that has it ("auto")
};

// How a receipt's QR code is printed: not at all, by the printer's own QR command (GS ( k), or
// drawn here and sent as a raster image, for printers without the command.
enum class QrPrinting { off, native, image };

// What a print message prints as: the customer's receipt, or a kitchen ticket (what to cook, for
// which order and table; no prices).
enum class ReceiptLayout { receipt, kitchen };

// The language a printer reads: ESC/POS ("esc-pos"), Star Line Mode ("star-line"), or Star
// Graphic Mode ("star-raster": the whole receipt as one picture, for printers that print only
// pictures).
enum class PrinterLanguage { escPos, starLine, starRaster };

// What becomes of a line holding a character that no code page of the profile has: spelled out
// as the encoding does ("spell": ə → e, else "?"), or drawn with a font and sent as a picture in
// the line's place ("picture").
enum class UnprintableLines { spell, picture };

// What the receipt composition knows of one printer: its paper and the code pages its ESC t
// selects.
class PrinterProfile {
public:
    // The code page of the single encoding.
    static constexpr std::string_view singleCodePage = "CP866";

    // Throws PrinterProfileError (naming `name`) when there are no code pages, the paper cannot
    // take twelve columns of 12 dots, or an `automatic` profile names a code page without a table.
    PrinterProfile(std::string name, std::vector<CodePage> codePages, int paperDots = 576,
                   int columns = 48, TextEncoding encoding = TextEncoding::single,
                   bool logo = false, QrPrinting qr = QrPrinting::off,
                   ReceiptLayout layout = ReceiptLayout::receipt,
                   std::optional<DrawerPulse> drawer = std::nullopt,
                   std::optional<BuzzerCommand> buzzer = std::nullopt,
                   PrinterLanguage language = PrinterLanguage::escPos,
                   UnprintableLines unprintable = UnprintableLines::spell);

    // Reads the profile `profileName` from a capabilities document:
    // {"profiles": {"<name>": {"vendor", "name", "description", "codePages": {"<n>": "<name>"},
    //  "paperDots": 576, "columns": 48, "encoding": "single", "logo": false, "qr": "off",
    //  "layout": "receipt", "drawer": {"pin": 2, "onMs": 100, "offMs": 100}, "buzzer": "esc-b",
    //  "language": "esc-pos", "unprintable": "spell"}}}, the last ten optional (with these
    //  defaults; "qr" is "native", "image" or "off", "layout" "receipt" or "kitchen"; no "drawer"
    //  or "buzzer": the printer has none; "pin" is 2 or 5, the times 1 to 510 ms, 100 when left
    //  out; "language" "esc-pos", "star-line" or "star-raster", "unprintable" "spell" or
    //  "picture"). Throws nlohmann::json::exception when
    // the text is not JSON, PrinterProfileError when the profile is missing or broken.
    static PrinterProfile fromJson(std::string_view jsonText,
                                   std::string_view profileName = "default");

    // The "default" profile of the capabilities built into the program, decoded on first use and
    // kept for the life of the process.
    static const PrinterProfile& loadDefault();

    // The number of the first code page named `name`; PrinterProfileError when there is none.
    std::uint8_t codePageNumber(std::string_view name) const;

    // The name of the first code page whose number is `number`, or nullptr.
    const std::string* codePageName(std::uint8_t number) const;

    // The code page that a receipt selects first: CP866 for the single encoding, the first code
    // page listed for the automatic one.
    std::string_view startCodePage() const;

    const std::string& name() const { return name_; }
    const std::vector<CodePage>& codePages() const { return codePages_; }
    int paperDots() const { return paperDots_; }  // printable width
    // Characters of font A on a line: the rows' grid, from the left margin.
    int columns() const { return columns_; }
    TextEncoding encoding() const { return encoding_; }
    bool logo() const { return logo_; }        // prints the business logo at the top
    QrPrinting qr() const { return qr_; }      // how the order's QR code prints
    ReceiptLayout layout() const { return layout_; }
    // The cash drawer's pulse; none when the profile names no drawer.
    const std::optional<DrawerPulse>& drawer() const { return drawer_; }
    // The buzzer's command; none when the printer has no buzzer.
    const std::optional<BuzzerCommand>& buzzer() const { return buzzer_; }
    PrinterLanguage language() const { return language_; }
    // Lines with a character that no code page has are drawn; a Star raster printer draws
    // every line, so it draws those too.
    bool drawsUnprintableLines() const {
        return unprintable_ == UnprintableLines::picture ||
               language_ == PrinterLanguage::starRaster;
    }
    UnprintableLines unprintable() const { return unprintable_; }

private:
    std::string name_;
    std::vector<CodePage> codePages_;
    int paperDots_;
    int columns_;
    TextEncoding encoding_;
    bool logo_;
    QrPrinting qr_;
    ReceiptLayout layout_;
    std::optional<DrawerPulse> drawer_;
    std::optional<BuzzerCommand> buzzer_;
    PrinterLanguage language_;
    UnprintableLines unprintable_;
};

// The printer profiles a program knows: the built-in ones and those of a user's profiles file.
class PrinterProfiles {
public:
    // The profiles built into the program, decoded on first use.
    static const PrinterProfiles& builtIn();

    // Every profile of a capabilities document. Throws nlohmann::json::exception when the text is
    // not JSON, PrinterProfileError when a profile is broken or a name is given twice.
    static PrinterProfiles fromJson(std::string_view jsonText);

    // The built-in profiles and those of the user's profiles file (the same format), read as the
    // tools read a print message: a regular file (not a folder, device or FIFO) of at most
    // maxMessageSize bytes, in n log n time for n profiles. Throws PrinterProfileError naming the
    // file when it cannot be read or is not JSON, when one of its profiles is broken (naming the
    // profile and its key), or when it gives a name that is already taken.
    static PrinterProfiles withUserFile(const std::filesystem::path& file);

    // The profile called `name`; PrinterProfileError naming it (and the known ones) when none is.
    const PrinterProfile& find(std::string_view name) const;

    const std::vector<PrinterProfile>& all() const { return profiles_; }

private:
    std::vector<PrinterProfile> profiles_;
};

}  // namespace printchannel
