/*
 * Turns a printer capabilities document into PrinterProfile values. profilesOf parses the text
 * twice: once into a tree, and once through the TextOrder handler, which records the order of the
 * profiles and of each profile's code pages and refuses a profile name given twice.
 * profileFromJson checks each profile's members against that order and builds the profile, and the
 * constructor checks the rules that tie members together. PrinterProfiles keeps profiles in a
 * vector: builtIn reads the embedded document once, withUserFile appends a user file's profiles
 * after the built-in ones, and every lookup by name is a linear scan.
 */
#include "receipt/printer_profile.h"

#include <charconv>
#include <unordered_map>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "receipt/bounded_input.h"
#include "receipt/code_page_tables.h"
#include "receipt/esc_pos_writer.h"
#include "receipt/printer_profiles_resource.h"

namespace printchannel {

namespace {

// Keys sorted, as a tree: an object of many keys reads in n log n. (An ordered object looks each
// new key up among all before it: a profiles file of megabytes would read for minutes.) The
// order of the text, which matters for profiles and code pages, is noted beside it (TextOrder).
using Json = nlohmann::json;

// ESC $ takes its position as two bytes, nL and nH, so 65535 is the largest; integerMember's
// message states the same bound.
constexpr int maxPaperDots = 0xFFFF;  // what ESC $ nL nH reaches

std::string inQuotes(std::string_view name) {
    std::string text(1, '\'');
    text.append(name).push_back('\'');
    return text;
}

// A member that must be an integer when present.
int integerMember(const Json& profile, const char* key, int fallback, const std::string& name) {
    // An absent key gives the fallback; a present one must be an integer from 1 to maxPaperDots,
    // so 576.0 or "576" is refused. The same bound serves "columns", whose tighter rules the
    // PrinterProfile constructor checks.
    const auto member = profile.find(key);
    if (member == profile.end()) {
        return fallback;
    }
    if (!member->is_number_integer() || *member < 1 || *member > maxPaperDots) {
        throw PrinterProfileError("The printer profile " + inQuotes(name) + " has a \"" + key +
                                  "\" that is not a whole number from 1 to 65535");
    }
    return member->get<int>();
}

// The drawer pulse of a profile, when it names one.
std::optional<DrawerPulse> drawerMember(const Json& profile, const std::string& name) {
    const auto member = profile.find("drawer");
    if (member == profile.end())
        return std::nullopt;
    const std::string prefix = "The printer profile " + inQuotes(name) + " has a \"drawer\"";
    if (!member->is_object())
        throw PrinterProfileError(prefix + " that is not an object");
    DrawerPulse pulse;
    // Only 5 changes the pin; 2 keeps DrawerPulse's default. Any other value is refused, including
    // the text "5", which compares unequal to both numbers.
    if (const auto pin = member->find("pin"); pin != member->end()) {
        if (*pin == 5)
            pulse.pin = DrawerPin::pin5;
        else if (*pin != 2)
            throw PrinterProfileError(prefix + " whose \"pin\" is neither 2 nor 5");
    }
    // "low" clears openWhenHigh and "high" keeps the default; anything else, string or not, is
    // refused.
    if (const auto level = member->find("openWhen"); level != member->end()) {
        if (*level == "low")
            pulse.openWhenHigh = false;
        else if (*level != "high")
            throw PrinterProfileError(prefix + " whose \"openWhen\" is neither \"high\" nor \"low\"");
    }
    // Each timing key is paired with a pointer to the field it fills, so one check serves both. An
    // absent key keeps DrawerPulse's own value, and the bounds are DrawerPulse::minMs and maxMs.
    for (const auto& [key, ms] :
         {std::pair{"onMs", &pulse.onMs}, std::pair{"offMs", &pulse.offMs}}) {
        const auto time = member->find(key);
        if (time == member->end())
            continue;
        if (!time->is_number_integer() || *time < DrawerPulse::minMs || *time > DrawerPulse::maxMs)
            throw PrinterProfileError(prefix + " whose \"" + key +
                                      "\" is not a whole number of milliseconds from 1 to 510");
        *ms = time->get<int>();
    }
    return pulse;
}

// The order in which a capabilities document gives its profiles and each profile's code pages
// (a key given twice keeps its first place), with the "profiles" object itself.
struct ProfilesDocument {
    // The "profiles" object moved out of the parsed tree; its keys are sorted, not in text order.
    Json profiles;
    // Profile names in the order the text gives them; PrinterProfiles::fromJson builds its list in
    // this order.
    std::vector<std::string> names;
    // For each profile, its code page keys in text order; a repeated key keeps its first place.
    std::unordered_map<std::string, std::vector<std::string>> codePageKeys;
};

// Code pages are read in the order of codePageKeys, not of the sorted tree, where "16" would come
// before "2". The order matters because startCodePage takes the first page. Every other member is
// optional and falls back to a default; any value not among the listed words, including a
// non-string, throws PrinterProfileError naming the profile.
PrinterProfile profileFromJson(const Json& profile, const std::string& name,
                               const std::vector<std::string>& codePageKeys) {
    if (!profile.is_object()) {
        throw PrinterProfileError("The printer profile " + inQuotes(name) + " is not an object");
    }
    const auto codePages = profile.find("codePages");
    // A profile whose codePages is missing reaches here with no keys from profileOf, so this
    // check, not the loop, refuses it.
    if (codePages == profile.end() || !codePages->is_object() || codePages->empty()) {
        throw PrinterProfileError("The printer profile " + inQuotes(name) +
                                  " has no code pages: its \"codePages\" is missing or empty");
    }
    std::vector<CodePage> pages;
    for (const std::string& key : codePageKeys) {
        const Json& value = codePages->at(key);
        unsigned number = 0;
        // The whole key must be a decimal number: "16" gives 16, while "+16", " 16", "-1" and
        // "256" are refused.
        const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), number);
        if (error != std::errc() || end != key.data() + key.size() || number > 255) {
            throw PrinterProfileError("The printer profile " + inQuotes(name) +
                                      " has the code page number '" + key +
                                      "' in \"codePages\", which is not a number from 0 to 255");
        }
        if (!value.is_string()) {
            throw PrinterProfileError("The printer profile " + inQuotes(name) +
                                      " names code page " + key +
                                      " in \"codePages\" with something other than a text");
        }
        pages.push_back({static_cast<std::uint8_t>(number), value.get<std::string>()});
    }

    TextEncoding encoding = TextEncoding::single;
    if (const auto member = profile.find("encoding"); member != profile.end()) {
        if (*member == "auto") {
            encoding = TextEncoding::automatic;
        } else if (*member != "single") {
            throw PrinterProfileError("The printer profile " + inQuotes(name) +
                                      " has an \"encoding\" other than \"single\" or \"auto\"");
        }
    }
    bool logo = false;
    if (const auto member = profile.find("logo"); member != profile.end()) {
        if (!member->is_boolean()) {
            throw PrinterProfileError("The printer profile " + inQuotes(name) +
                                      " has a \"logo\" other than true or false");
        }
        logo = member->get<bool>();
    }
    QrPrinting qr = QrPrinting::off;
    if (const auto member = profile.find("qr"); member != profile.end()) {
        if (*member == "native") {
            qr = QrPrinting::native;
        } else if (*member == "image") {
            qr = QrPrinting::image;
        } else if (*member != "off") {
            throw PrinterProfileError("The printer profile " + inQuotes(name) +
                                      " has a \"qr\" other than \"native\", \"image\" or \"off\"");
        }
    }
    ReceiptLayout layout = ReceiptLayout::receipt;
    if (const auto member = profile.find("layout"); member != profile.end()) {
        if (*member == "kitchen") {
            layout = ReceiptLayout::kitchen;
        } else if (*member != "receipt") {
            throw PrinterProfileError("The printer profile " + inQuotes(name) +
                                      " has a \"layout\" other than \"receipt\" or \"kitchen\"");
        }
    }
    // A non-string leaves buzzer empty and so throws, as does a name that buzzerCommandNamed does
    // not know.
    std::optional<BuzzerCommand> buzzer;
    if (const auto member = profile.find("buzzer"); member != profile.end()) {
        if (member->is_string())
            buzzer = buzzerCommandNamed(member->get<std::string>());
        if (!buzzer)
            throw PrinterProfileError("The printer profile " + inQuotes(name) +
                                      " has a \"buzzer\" other than \"esc-b\"");
    }
    PrinterLanguage language = PrinterLanguage::escPos;
    if (const auto member = profile.find("language"); member != profile.end()) {
        if (*member == "star-line") {
            language = PrinterLanguage::starLine;
        } else if (*member == "star-raster") {
            language = PrinterLanguage::starRaster;
        } else if (*member != "esc-pos") {
            throw PrinterProfileError(
                "The printer profile " + inQuotes(name) +
                " has a \"language\" other than \"esc-pos\", \"star-line\" or \"star-raster\"");
        }
    }
    UnprintableLines unprintable = UnprintableLines::spell;
    if (const auto member = profile.find("unprintable"); member != profile.end()) {
        if (*member == "picture") {
            unprintable = UnprintableLines::picture;
        } else if (*member != "spell") {
            throw PrinterProfileError("The printer profile " + inQuotes(name) +
                                      " has an \"unprintable\" other than \"spell\" or \"picture\"");
        }
    }
    // Without "paperDots" and "columns", a profile gets 576 dots and 48 columns; the constructor
    // then checks the pair.
    return PrinterProfile(name, std::move(pages), integerMember(profile, "paperDots", 576, name),
                          integerMember(profile, "columns", 48, name), encoding, logo, qr, layout,
                          drawerMember(profile, name), buzzer, language, unprintable);
}

// Notes, in one pass over the text, the order of the profiles and of each profile's code pages,
// and refuses a profile name given twice: JSON parsers keep one of the two without a word. (The
// parser's own callbacks cannot serve: on every object's end they look through all the objects
// before it, so that a file of many profiles would read in quadratic time.)
class TextOrder : public nlohmann::json_sax<Json> {
public:
    explicit TextOrder(ProfilesDocument& document) : document_(document) {}

    bool key(string_t& key) override {
        // start_object has already raised depth_ when a key arrives. Top-level keys therefore come
        // at depth 1, profile names at 2, a profile's members at 3 and code page numbers at 4;
        // arrays count as levels too.
        if (depth_ == 1) {
            topKey_ = key;
            if (topKey_ == "profiles") {
                // A second "profiles" replaces the first, as the parser keeps the last.
                document_.names.clear();
                document_.codePageKeys.clear();
                seen_.clear();
            }
        } else if (topKey_ != "profiles") {
            return true;
        } else if (depth_ == 2) {
            profileKey_.clear();
            profile_ = key;
            // A repeated name throws here; the tree parsed before kept only one of the two.
            if (!seen_.insert(profile_).second) {
                throw PrinterProfileError("The printer profile " + inQuotes(profile_) +
                                          " is given twice");
            }
            document_.names.push_back(profile_);
        } else if (depth_ == 3) {
            profileKey_ = key;
            if (profileKey_ == "codePages") {
                // A second "codePages" replaces the first, as the parser keeps the last.
                document_.codePageKeys[profile_].clear();
                codePagesSeen_.clear();
            }
        } else if (depth_ == 4 && profileKey_ == "codePages" && codePagesSeen_.insert(key).second) {
            document_.codePageKeys[profile_].push_back(key);
        }
        return true;
    }
    bool start_object(std::size_t) override {
        ++depth_;
        return true;
    }
    bool end_object() override {
        --depth_;
        return true;
    }
    bool start_array(std::size_t) override {
        ++depth_;
        return true;
    }
    bool end_array() override {
        --depth_;
        return true;
    }
    // Values say nothing about order: each of these callbacks returns true so that parsing goes
    // on.
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    // The text was parsed whole before: no error comes here.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        // Returning false would stop the pass; profilesOf has already parsed the text into a tree,
        // where bad JSON throws first.
        return false;
    }

private:
    ProfilesDocument& document_;
    int depth_ = 0;
    std::string topKey_;
    std::string profile_;     // the profile being read
    std::string profileKey_;  // its key being read
    std::unordered_set<std::string> seen_;
    std::unordered_set<std::string> codePagesSeen_;
};

// The "profiles" object of a capabilities document and its order.
ProfilesDocument profilesOf(std::string_view jsonText) {
    ProfilesDocument document;
    // Bad JSON throws nlohmann::json::parse_error here, before the ordering pass; withUserFile
    // rewords that into a message naming the file.
    Json parsed = Json::parse(jsonText);
    TextOrder order(document);
    Json::sax_parse(jsonText, &order);
    const auto profiles = parsed.is_object() ? parsed.find("profiles") : parsed.end();
    if (profiles == parsed.end() || !profiles->is_object()) {
        throw PrinterProfileError("The printer capabilities hold no \"profiles\" object");
    }
    document.profiles = std::move(*profiles);
    return document;
}

PrinterProfile profileOf(const ProfilesDocument& document, const std::string& name,
                         const Json& profile) {
    // A profile with no recorded keys gets an empty list; profileFromJson refuses it for its
    // missing or empty codePages before the list is used.
    static const std::vector<std::string> none;
    const auto keys = document.codePageKeys.find(name);
    return profileFromJson(profile, name,
                           keys != document.codePageKeys.end() ? keys->second : none);
}

}  // namespace

PrinterProfile::PrinterProfile(std::string name, std::vector<CodePage> codePages, int paperDots,
                               int columns, TextEncoding encoding, bool logo, QrPrinting qr,
                               ReceiptLayout layout, std::optional<DrawerPulse> drawer,
                               std::optional<BuzzerCommand> buzzer, PrinterLanguage language,
                               UnprintableLines unprintable)
    : name_(std::move(name)),
      codePages_(std::move(codePages)),
      paperDots_(paperDots),
      columns_(columns),
      encoding_(encoding),
      logo_(logo),
      qr_(qr),
      layout_(layout),
      drawer_(drawer),
      buzzer_(buzzer),
      language_(language),
      unprintable_(unprintable) {
    // startCodePage relies on this rule, because codePages_.front() needs at least one page.
    if (codePages_.empty()) {
        throw PrinterProfileError("The printer profile " + inQuotes(name_) +
                                  " is not initialised: it has no code pages");
    }
    // Twelve columns at least, so that every twelfth of a row is a column of its own.
    if (paperDots_ > maxPaperDots || columns_ < 12 ||
        columns_ * EscPosWriter::characterDots > paperDots_) {
        // A line must hold at least twelve characters of characterDots each. With the 12-dot
        // characters this message names, the defaults of 48 columns on 576 dots fit exactly, while
        // 49 columns would need 588 dots.
        throw PrinterProfileError("The printer profile " + inQuotes(name_) + " has \"columns\" " +
                                  std::to_string(columns_) + " on \"paperDots\" " +
                                  std::to_string(paperDots_) +
                                  ": a line holds 12 or more characters of 12 dots");
    }
    // Only automatic encoding needs a table for every code page name; a single-encoding profile
    // may name pages that have none.
    if (encoding_ == TextEncoding::automatic) {
        for (const CodePage& page : codePages_) {
            if (!findCodePageTable(page.name)) {
                throw PrinterProfileError("The printer profile " + inQuotes(name_) +
                                          " encodes automatically but has no table of code page " +
                                          inQuotes(page.name));
            }
        }
    }
}

PrinterProfile PrinterProfile::fromJson(std::string_view jsonText, std::string_view profileName) {
    // The whole document is parsed and its names checked for repeats, but only the named profile's
    // members are validated; another profile may break the rules without an error.
    const ProfilesDocument document = profilesOf(jsonText);
    const std::string name(profileName);
    const auto profile = document.profiles.find(name);
    if (profile == document.profiles.end()) {
        throw PrinterProfileError("The printer profile " + inQuotes(name) + " does not exist");
    }
    return profileOf(document, name, *profile);
}

const PrinterProfile& PrinterProfile::loadDefault() {
    // Holds a reference into builtIn()'s static list, looked up once; find throws if the built-in
    // document has no "default" profile.
    static const PrinterProfile& profile = PrinterProfiles::builtIn().find("default");
    return profile;
}

std::uint8_t PrinterProfile::codePageNumber(std::string_view name) const {
    // A linear scan: the first page with that name wins, and an unknown name throws rather than
    // falling back.
    for (const auto& codePage : codePages_) {
        if (codePage.name == name) {
            return codePage.number;
        }
    }
    throw PrinterProfileError("Code Page '" + std::string(name) +
                              "' isn't defined for this profile");
}

// Returns nullptr when the number is not listed; otherwise the pointer stays valid as long as this
// profile does.
const std::string* PrinterProfile::codePageName(std::uint8_t number) const {
    for (const auto& codePage : codePages_) {
        if (codePage.number == number) {
            return &codePage.name;
        }
    }
    return nullptr;
}

std::string_view PrinterProfile::startCodePage() const {
    // A single-encoding profile starts in the fixed singleCodePage; any other starts in the first
    // code page in the document's text order, which the constructor guarantees exists.
    return encoding_ == TextEncoding::single ? singleCodePage
                                             : std::string_view(codePages_.front().name);
}

const PrinterProfiles& PrinterProfiles::builtIn() {
    // The embedded document is parsed and validated on the first call only; every later call
    // returns the same list.
    static const PrinterProfiles profiles = fromJson(printerProfilesJson);
    return profiles;
}

PrinterProfiles PrinterProfiles::fromJson(std::string_view jsonText) {
    PrinterProfiles result;
    const ProfilesDocument document = profilesOf(jsonText);
    result.profiles_.reserve(document.names.size());
    // Each name once: profilesOf refuses a name given twice.
    for (const std::string& name : document.names)
        result.profiles_.push_back(profileOf(document, name, document.profiles.at(name)));
    return result;
}

PrinterProfiles PrinterProfiles::withUserFile(const std::filesystem::path& file) {
    const std::string shown = inQuotes(file.string());
    // As the tools read a print message: regular files only, and at most as long as one.
    FileText read = readRegularFile(file);
    // text is empty when the file could not be read, and failure says why.
    if (!read.text) {
        throw PrinterProfileError("Cannot read the printer profiles file " + shown + ": " +
                                  read.failure);
    }
    try {
        // A copy of the built-in list, so the user's profiles come after the built-in ones and the
        // shared builtIn() list stays unchanged.
        PrinterProfiles result = builtIn();
        PrinterProfiles own = fromJson(*read.text);
        result.profiles_.reserve(result.profiles_.size() + own.profiles_.size());
        for (PrinterProfile& profile : own.profiles_) {
            // The file's own names are each given once; only the built-in ones can clash.
            for (const PrinterProfile& known : builtIn().profiles_) {
                if (known.name() == profile.name()) {
                    throw PrinterProfileError("The printer profile " + inQuotes(profile.name()) +
                                              " is given twice");
                }
            }
            result.profiles_.push_back(std::move(profile));
        }
        return result;
    } catch (const nlohmann::json::exception& error) {
        throw PrinterProfileError("The printer profiles file " + shown +
                                  " is not valid JSON: " + error.what());
    } catch (const PrinterProfileError& error) {
        // Errors from the profiles themselves, including duplicate names, get the file's name in
        // front.
        throw PrinterProfileError("The printer profiles file " + shown + ": " + error.what());
    }
}

const PrinterProfile& PrinterProfiles::find(std::string_view name) const {
    // Every name passed over is collected, so a miss lists all profiles in order, such as
    // "default, kitchen".
    std::string known;
    for (const PrinterProfile& profile : profiles_) {
        if (profile.name() == name) {
            return profile;
        }
        known += (known.empty() ? "" : ", ") + profile.name();
    }
    throw PrinterProfileError("There is no printer profile " + inQuotes(name) +
                              "; the profiles are: " + known);
}

}  // namespace printchannel
