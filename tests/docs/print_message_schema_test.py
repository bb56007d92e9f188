#!/usr/bin/env python3
"""docs/print-message.schema.json against the print messages of the tests and against hand-made
messages: what the application reads must meet the schema, and what it refuses must be refused at
the key that the application's failure text names."""

import decimal
import json
import pathlib
import re
import unittest

import jsonschema

ROOT = pathlib.Path(__file__).resolve().parents[2]
SCHEMA_FILE = ROOT / "docs" / "print-message.schema.json"

# Where the tests keep whole print messages.
FIXTURE_GLOBS = [
    "tests/data/*.json",
    "tests/receipt/data/*.json",
    "tests/ui/screens/pages/*.json",
    "tests/fuzz/corpus/*.json",
]

# Fixtures that are meant to break the rules, with every key the schema must refuse in them (the
# application reports the first one it reads). Every other fixture must meet the schema.
REFUSED_FIXTURES = {
    "tests/data/malformed.json": {"items[1].quantity", "floor"},
    "tests/fuzz/corpus/malformed.json": {"items[1].quantity", "floor"},
    "tests/fuzz/corpus/out_of_range.json": {"floor"},  # floor 1e999
}


def _refuse_constant(name):
    raise ValueError(f"{name} is not JSON")


def read_message(text):
    # Numbers with a fraction or an exponent stay apart from integers, as the application keeps
    # them: 3.0 is no integer there, while a float 3.0 would count as one for the schema.
    return json.loads(text, parse_float=decimal.Decimal, parse_constant=_refuse_constant)


def key_path(parts):
    """A path inside the message written as the application's failure texts write it:
    "items[2].quantity" (inside receiptData), "floor" (inside customerData), "printer.copies"."""
    parts = list(parts)
    if len(parts) > 1 and parts[0] in ("receiptData", "customerData"):
        parts = parts[1:]
    text = ""
    for part in parts:
        if isinstance(part, int):
            text += f"[{part}]"
        else:
            text += ("." if text else "") + part
    return text


def refused_keys(validator, message):
    keys = set()
    for error in validator.iter_errors(message):
        path = list(error.absolute_path)
        if error.validator == "required":
            keys.update(key_path(path + [name]) for name in error.validator_value
                        if name not in error.instance)
        else:
            keys.add(key_path(path))
    return keys


def order_message(items):
    return ('{"receiptData": {"header": {"businessName": "Cafe"}, "items": ' + items +
            ', "footer": {"totalValue": "9"}}}')


# Messages that the application reads without a failure.
ACCEPTED = [
    "{}",
    '{"receiptData": null, "customerData": null, "printer": null, "other": [1]}',
    '{"receiptData": {"header": {}, "footer": {}}}',
    '{"receiptData": {"header": {"businessName": null, "businessLogo": null, "logoWidth": 3},'
    ' "items": null, "footer": {"deliveryFeeTitle": null, "deliveryFeeValue": ""}, "qrCode": null}}',
    order_message('[{"name": "Plov", "variantTitle": null, "addons": null, "note": null},'
                  ' {"name": "Tea", "variantTitle": "", "addons": [], "note": "no sugar"},'
                  ' {"addons": [{"addonTitle": "Sauce"}, {"options": null},'
                  ' {"options": [{"optionTitle": "Garlic", "quantity": null, "x": {}}]}]}]'),
    '{"customerData": {"fullName": null, "postCode": "", "floor": null, "instructions": null}}',
    '{"customerData": {"floor": 0}}',
    '{"customerData": {"floor": -3}}',
    '{"customerData": {"floor": 9223372036854775807}}',
    '{"customerData": {"floor": -9223372036854775808}}',
    '{"customerData": {}, "printer": {}}',
    '{"customerData": {}, "printer": {"role": null, "copies": null}}',
    '{"customerData": {}, "printer": {"role": "kitchen", "copies": 1}}',
    '{"customerData": {}, "printer": {"role": "bar-2_b", "copies": 10, "tray": "left"}}',
    '{"customerData": {}, "printer": {"drawer": true, "beep": 9}}',
    '{"customerData": {}, "printer": {"drawer": null, "beep": null}}',
]

# Messages that the application refuses, with its failure text: the schema must refuse each at
# exactly the key that the text names.
REFUSED = [
    ('{"receiptData": {"footer": {}}}', "header: expected an object, but it is missing"),
    ('{"receiptData": {"header": null, "footer": {}}}', "header: expected an object, got null"),
    ('{"receiptData": {"header": [], "footer": {}}}', "header: expected an object, got an array"),
    ('{"receiptData": {"header": {}}}', "footer: expected an object, but it is missing"),
    ('{"receiptData": {"header": {"businessName": true}, "footer": {}}}',
     "header.businessName: expected a string, got true"),
    ('{"receiptData": {"header": {}, "footer": {"deliveryFeeValue": false}}}',
     "footer.deliveryFeeValue: expected a string, got false"),
    (order_message('[{}, {}, {"quantity": 2}]'),
     "items[2].quantity: expected a string, got a number"),
    (order_message('[{}, null]'), "items[1]: expected an object, got null"),
    (order_message('[{"variantTitle": 1.5}]'),
     "items[0].variantTitle: expected a string, got a number"),
    (order_message('[{}, {"note": ["no onions"]}]'),
     "items[1].note: expected a string, got an array"),
    (order_message('[{"addons": [{}, 7]}]'),
     "items[0].addons[1]: expected an object, got a number"),
    (order_message('[{"addons": [{"options": [{"totalPrice": {}}]}]}]'),
     "items[0].addons[0].options[0].totalPrice: expected a string, got an object"),
    ('{"receiptData": {"header": {}, "footer": {}, "qrCode": 42}}',
     "qrCode: expected a string, got a number"),
    ('{"customerData": {"floor": "3"}}', "floor: expected an integer, got a string"),
    ('{"customerData": {"floor": 3.0}}',
     "floor: expected an integer, got a number with a fraction or an exponent"),
    ('{"customerData": {"floor": 1e2}}',
     "floor: expected an integer, got a number with a fraction or an exponent"),
    ('{"customerData": {"floor": 9223372036854775808}}',
     "floor: the integer 9223372036854775808 does not fit in 64 bits"),
    ('{"customerData": {"postCode": 1010}}', "postCode: expected a string, got a number"),
    ('{"printer": "kitchen"}', "printer: expected an object, got a string"),
    ('{"printer": [1]}', "printer: expected an object, got an array"),
    ('{"printer": {"role": 5}}', "printer.role: expected a string, got a number"),
    ('{"printer": {"role": "Kitchen"}}',
     'printer.role: "Kitchen" is not a role name (lower-case letters, digits, - and _)'),
    ('{"printer": {"role": ""}}',
     'printer.role: "" is not a role name (lower-case letters, digits, - and _)'),
    ('{"printer": {"role": "bar tender"}}',
     'printer.role: "bar tender" is not a role name (lower-case letters, digits, - and _)'),
    ('{"printer": {"copies": 0}}', "printer.copies: expected 1 to 10, got 0"),
    ('{"printer": {"copies": 11}}', "printer.copies: expected 1 to 10, got 11"),
    ('{"printer": {"copies": 2.5}}',
     "printer.copies: expected an integer, got a number with a fraction or an exponent"),
    ('{"printer": {"copies": "2"}}', "printer.copies: expected an integer, got a string"),
    ('{"printer": {"drawer": 1}}', "printer.drawer: expected true or false, got a number"),
    ('{"printer": {"drawer": "yes"}}', "printer.drawer: expected true or false, got a string"),
    ('{"printer": {"beep": 0}}', "printer.beep: expected 1 to 9, got 0"),
    ('{"printer": {"beep": 10}}', "printer.beep: expected 1 to 9, got 10"),
]

# Values that the application passes over in silence (no order, no lines) and that a page never
# means to send: the schema refuses them.
STRICTER = [
    ('{"receiptData": ["x"], "customerData": {}}', "receiptData"),
    ('{"customerData": "Ann"}', "customerData"),
    (order_message('"none"'), "items"),
    (order_message('[{"addons": {}}]'), "items[0].addons"),
    (order_message('[{"addons": [{"options": 7}]}]'), "items[0].addons[0].options"),
]


class PrintMessageSchema(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        schema = json.loads(SCHEMA_FILE.read_text(encoding="utf-8"))
        cls.validator_class = jsonschema.validators.validator_for(schema, default=None)
        cls.schema = schema

    def setUp(self):
        self.validator = self.validator_class(self.schema)

    def test_is_a_valid_2020_12_schema(self):
        self.assertIs(self.validator_class, jsonschema.Draft202012Validator)
        jsonschema.Draft202012Validator.check_schema(self.schema)

    def test_fixtures_meet_the_schema_unless_meant_to_break_it(self):
        for pattern in FIXTURE_GLOBS:
            files = sorted(ROOT.glob(pattern))
            self.assertTrue(files, f"no fixture matches {pattern}")
            for file in files:
                name = file.relative_to(ROOT).as_posix()
                with self.subTest(fixture=name):
                    message = read_message(file.read_text(encoding="utf-8"))
                    expected = REFUSED_FIXTURES.get(name, set())
                    self.assertEqual(refused_keys(self.validator, message), expected)

    def test_refused_fixtures_exist(self):
        for name in REFUSED_FIXTURES:
            self.assertTrue((ROOT / name).is_file(), name)

    def test_fixture_failures_are_refused_at_the_key_the_application_names(self):
        # A fixture's .err file holds the application's failure text for it.
        errors = sorted((ROOT / "tests").glob("**/*.err"))
        self.assertTrue(errors)
        for error_file in errors:
            message_file = error_file.with_suffix(".json")
            if not message_file.is_file():
                continue
            with self.subTest(fixture=message_file.relative_to(ROOT).as_posix()):
                named = error_file.read_text(encoding="utf-8").split(": ", 1)[0]
                message = read_message(message_file.read_text(encoding="utf-8"))
                self.assertIn(named, refused_keys(self.validator, message))

    def test_accepts_what_the_application_reads(self):
        for text in ACCEPTED:
            with self.subTest(message=text):
                self.assertEqual(refused_keys(self.validator, read_message(text)), set())

    def test_refuses_at_the_key_the_application_names(self):
        for text, failure in REFUSED:
            with self.subTest(message=text):
                key = re.match(r"^([^:]+): ", failure).group(1)
                self.assertEqual(refused_keys(self.validator, read_message(text)), {key})

    def test_refuses_values_that_the_application_ignores(self):
        for text, key in STRICTER:
            with self.subTest(message=text):
                self.assertEqual(refused_keys(self.validator, read_message(text)), {key})


if __name__ == "__main__":
    unittest.main()
