// Composition speed: (a) buildReceipt from parsed records, (b) parse + compose from the message
// text, each for a typical delivery (30 lines with add-ons, a customer, Cyrillic and Azerbaijani
// texts, manat prices; about 10 KB of JSON) and for a minimal message; (c) the typical delivery
// from records on the printer profiles that encode each letter from its own code page.

#include <string>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "receipt/order_parser.h"
#include "receipt/printer_profile.h"
#include "receipt/receipt_builder.h"

namespace {

using namespace printchannel;

std::string manat(int cents) {
    return std::to_string(cents / 100) + "." + (cents % 100 < 10 ? "0" : "") +
           std::to_string(cents % 100) + " ₼";
}

std::string typicalMessage() {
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
    for (int i = 0; i < 30; ++i) {
        OrderItem item{dishes[i % 6],       std::to_string(1 + i % 3),
                       manat(450 + 25 * i), manat((450 + 25 * i) * (1 + i % 3)),
                       std::nullopt,        std::nullopt};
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

const std::string typical = typicalMessage();
const std::string minimal = minimalMessage();

BENCHMARK_CAPTURE(composeFromRecords, typical, typical);
BENCHMARK_CAPTURE(composeFromRecords, minimal, minimal);
BENCHMARK_CAPTURE(composeOnProfile, typical_80mm_auto, typical, "80mm-auto");
BENCHMARK_CAPTURE(composeOnProfile, typical_58mm_auto, typical, "58mm-auto");
BENCHMARK_CAPTURE(parseAndCompose, typical, typical);
BENCHMARK_CAPTURE(parseAndCompose, minimal, minimal);

}  // namespace

BENCHMARK_MAIN();
