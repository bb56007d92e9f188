// Composition speed: (a) buildReceipt from parsed records, (b) parse + compose from the message
// text, each for a typical delivery (30 lines with add-ons, a customer, Cyrillic and Azerbaijani
// texts, manat prices; about 10 KB of JSON) and for a minimal message, and parsing alone; (c)
// simdjson's DOM parse of the typical message, the yardstick for (b) in the same run; (d) the
// memory that parse + compose of a 2 MB delivery needs (refused after 10 m of paper), per message
// byte; (e) the typical delivery from records on the printer profiles that encode each letter from
// its own code page; (f) reading a profiles file of 4 MB.

#include <cstdio>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <nlohmann/json.hpp>
#include <simdjson.h>

#include "receipt/bounded_input.h"
#include "receipt/esc_pos_writer.h"
#include "receipt/order_parser.h"
#include "receipt/print_message_reader.h"
#include "receipt/printer_profile.h"
#include "receipt/receipt_builder.h"

namespace {

using namespace printchannel;

std::string manat(int cents) {
    return std::to_string(cents / 100) + "." + (cents % 100 < 10 ? "0" : "") +
           std::to_string(cents % 100) + " ₼";
}

// A delivery of `lines` lines; 30 make the typical message.
std::string deliveryMessage(int lines) {
    const char* dishes[] = {"Плов с бараниной", "Dolma (üzüm yarpağı)", "Борщ украинский",
                            "Qutab ətli",       "Шашлык из курицы",     "Çay dəsti"};
    const char* variants[] = {"Böyük", "Средний", "Kiçik"};
    const char* options[] = {"Сметана", "Sarımsaq sousu", "Лаваш", "Göyərti"};
    Order order;
    order.header = {"Şəki Restoranı",
                    "https://example.com/logo.png",
                    "Çatdırılma qəbzi",
                    "Tarix",
                    "16.12.2026 20:41",
                    "Masa",
                    "—",
                    "Sifariş №",
                    "A-1042"};
    int total = 0;
    for (int i = 0; i < lines; ++i) {
        OrderItem item{dishes[i % 6],       std::to_string(1 + i % 3),
                       manat(450 + 25 * i), manat((450 + 25 * i) * (1 + i % 3)),
                       std::nullopt,        std::nullopt,
                       std::nullopt};
        total += (450 + 25 * i) * (1 + i % 3);
        if (i % 2 == 0) {
            item.variantTitle = variants[i % 3];
        }
        if (i % 5 != 4) {
            OrderItemAddon addon{i % 2 ? "Соус" : "Əlavələr", {}};
            for (int o = 0; o < 1 + i % 3; ++o) {
                addon.options.push_back({options[(i + o) % 4], "1", manat(50), manat(50)});
            }
            item.addons = std::vector<OrderItemAddon>{addon};
        }
        order.items.push_back(item);
    }
    order.footer = {"Məhsullar", manat(total),       "ƏDV 18%",    manat(total * 18 / 100),
                    "Cəmi",      manat(total + 300), "Çatdırılma", manat(300)};
    Customer customer{"Айгюль Мамедова",
                      "+994 50 123 45 67",
                      "aygul@example.az",
                      "AZ1000",
                      5,
                      "Qapını döymeyin, zəng edin.",
                      "Nizami küçəsi 12, mənzil 34",
                      "Bakı, Azərbaycan",
                      "Müştəri",
                      "Ünvan",
                      "Ad",
                      "Telefon",
                      "E-poçt",
                      "Şəhər",
                      "Poçt indeksi",
                      "Ünvan",
                      "Mərtəbə",
                      "Qeyd"};
    return nlohmann::json{{"receiptData", order.toJson()}, {"customerData", customer.toJson()}}
        .dump();
}

std::string minimalMessage() {
    return R"({"receiptData": {"header": {"businessName": "Cafe"}, "items": [{"name": "Tea",
        "quantity": "1", "singlePrice": "1.00", "totalPrice": "1.00"}], "footer": {"totalTitle":
        "Total", "totalValue": "1.00"}}})";
}

void composeFromRecords(benchmark::State& state, const std::string& message) {
    const auto [customer, order] = parseOrderFromJsMessage(message);
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto receipt = buildReceipt(customer, order);
        bytes = receipt.size();
        benchmark::DoNotOptimize(receipt.data());
    }
    state.counters["receipt_bytes"] = static_cast<double>(bytes);
}

void composeOnProfile(benchmark::State& state, const std::string& message,
                      const char* profileName) {
    const auto [customer, order] = parseOrderFromJsMessage(message);
    const PrinterProfile& profile = PrinterProfiles::builtIn().find(profileName);
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto receipt = buildReceipt(customer, order, profile);
        bytes = receipt.size();
        benchmark::DoNotOptimize(receipt.data());
    }
    state.counters["receipt_bytes"] = static_cast<double>(bytes);
}

void parseAndCompose(benchmark::State& state, const std::string& message) {
    for (auto _ : state) {
        const auto [customer, order] = parseOrderFromJsMessage(message);
        auto receipt = buildReceipt(customer, order);
        benchmark::DoNotOptimize(receipt.data());
    }
    state.counters["message_bytes"] = static_cast<double>(message.size());
}

// The message read into its records alone: parseAndCompose less composeFromRecords, measured.
void parseOnly(benchmark::State& state, const std::string& message) {
    for (auto _ : state) {
        const PrintMessage parsed = parsePrintMessage(message);
        benchmark::DoNotOptimize(&parsed);
    }
}

// The reader that the Windows build keeps, for comparison.
void treeParseAndCompose(benchmark::State& state, const std::string& message) {
    for (auto _ : state) {
        const PrintMessage parsed = readPrintMessageTree(message);
        auto receipt = buildReceipt(parsed.customer, parsed.order);
        benchmark::DoNotOptimize(receipt.data());
    }
}

void simdjsonDom(benchmark::State& state, const std::string& message) {
    const simdjson::padded_string padded(message);
    simdjson::dom::parser parser;
    for (auto _ : state) {
        simdjson::dom::element document;
        if (parser.parse(padded).get(document)) {
            state.SkipWithError("simdjson refused the message");
            return;
        }
        benchmark::DoNotOptimize(document);
    }
}

// Resident memory in bytes: the current figure, or its peak since resetPeakMemory().
std::size_t residentBytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) {
            return std::stoul(line.substr(line.find(':') + 1)) * 1024;
        }
    }
    return 0;
}

bool resetPeakMemory() {
    std::FILE* file = std::fopen("/proc/self/clear_refs", "w");
    const bool reset = file != nullptr && std::fputs("5", file) >= 0;
    if (file != nullptr) {
        std::fclose(file);
    }
    return reset;
}

// The peak resident memory that one parse + compose adds, per message byte. Memory that the
// allocator keeps from earlier work is handed back first, so that reusing it does not hide any.
// A profiles file as large as the tools read (4 MB, 50,000 profiles): in n log n time, where
// it once was quadratic.
std::string manyProfiles() {
    std::string text = R"({"profiles": {)";
    for (int i = 50'000; i > 0; --i) {
        text += "\"p" + std::to_string(i) +
                R"(": {"encoding": "auto", "codePages": {"17": "CP866", "13": "CP857"}})" +
                (i > 1 ? ", " : "");
    }
    return text + "}}";
}

void readProfiles(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        const PrinterProfiles profiles = PrinterProfiles::fromJson(text);
        benchmark::DoNotOptimize(profiles.all().data());
    }
    state.counters["file_bytes"] = static_cast<double>(text.size());
}

template <class Read>
void peakMemory(benchmark::State& state, Read read, const std::string& message) {
    double perByte = 0;
    for (auto _ : state) {
        state.PauseTiming();
        malloc_trim(0);
        if (!resetPeakMemory()) {
            state.SkipWithError("the peak of resident memory cannot be reset here");
            return;
        }
        const std::size_t before = residentBytes("VmRSS");
        state.ResumeTiming();
        {
            const PrintMessage parsed = read(message);
            // A message this large is refused after 10 m of paper; what was composed until then
            // counts.
            try {
                auto receipt = buildReceipt(parsed.customer, parsed.order);
                benchmark::DoNotOptimize(receipt.data());
            } catch (const ReceiptTooLong&) {
            }
        }
        state.PauseTiming();
        perByte = static_cast<double>(residentBytes("VmHWM") - before) /
                  static_cast<double>(message.size());
        state.ResumeTiming();
    }
    state.counters["peak_bytes_per_message_byte"] = perByte;
    state.counters["message_bytes"] = static_cast<double>(message.size());
}

const std::string typical = deliveryMessage(30);
const std::string minimal = minimalMessage();
// About 2 MB, with the spare room that the tools' input reader leaves.
const std::string large = [] {
    std::string text = deliveryMessage(7000);
    text.reserve(text.size() + inputSpareBytes);
    return text;
}();

BENCHMARK_CAPTURE(composeFromRecords, typical, typical);
BENCHMARK_CAPTURE(composeFromRecords, minimal, minimal);
BENCHMARK_CAPTURE(composeOnProfile, typical_80mm_auto, typical, "80mm-auto");
BENCHMARK_CAPTURE(composeOnProfile, typical_58mm_auto, typical, "58mm-auto");
BENCHMARK_CAPTURE(parseAndCompose, typical, typical);
BENCHMARK_CAPTURE(parseAndCompose, minimal, minimal);
BENCHMARK_CAPTURE(parseOnly, typical, typical);
BENCHMARK_CAPTURE(simdjsonDom, typical, typical);
BENCHMARK_CAPTURE(treeParseAndCompose, typical, typical);
BENCHMARK_CAPTURE(peakMemory, large,
                  static_cast<PrintMessage (*)(const std::string&)>(parsePrintMessage), large)
    ->Iterations(3);
BENCHMARK_CAPTURE(peakMemory, large_tree, readPrintMessageTree, large)->Iterations(3);
BENCHMARK_CAPTURE(readProfiles, profiles_4mb, manyProfiles())->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
