#include "receipt/customer_section.h"

#include <charconv>

namespace printchannel {

void prepareCustomerSection(const Customer& customer, ReceiptFormatter& formatter) {
    auto& writer = formatter.writer();
    formatter.encodeBoldTitle(customer.customerInfoTitle);
    writer.paperFeed(1);
    formatter.encodeTwoColumnRow(customer.fullNameTitle, customer.fullName);
    formatter.encodeTwoColumnRow(customer.phoneNumberTitle, customer.phoneNumber);
    formatter.encodeTwoColumnRow(customer.emailTitle, customer.email);
    writer.paperFeed(2);

    formatter.encodeBoldTitle(customer.addressBlockTitle);
    writer.paperFeed(1);
    formatter.encodeTwoColumnRow(customer.cityAndCountryTitle, customer.cityAndCountry);
    // An unset postCode still prints its row, with an empty value.
    formatter.encodeTwoColumnRow(customer.postCodeTitle, customer.postCode.value_or(""));
    formatter.encodeTwoColumnRow(customer.fullAddressTitle, customer.fullAddress);
    // The floor row is left out entirely when there is no floor.
    if (customer.floor) {
        // 24 bytes hold any int64 (at most 20 characters with the sign), so to_chars always fits;
        // its ptr marks the end, e.g. -2 gives "-2".
        char digits[24];
        const auto end = std::to_chars(std::begin(digits), std::end(digits), *customer.floor).ptr;
        formatter.encodeTwoColumnRow(
            customer.floorTitle, std::string_view(digits, static_cast<std::size_t>(end - digits)));
    }
    // Like postCode, the instructions row prints even when empty.
    formatter.encodeTwoColumnRow(customer.instructionsTitle, customer.instructions.value_or(""));
}

}  // namespace printchannel
