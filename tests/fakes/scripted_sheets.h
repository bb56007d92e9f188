#pragma once

#include <QList>
#include <QString>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>

#include "settings/printer_reference.h"

namespace printchannel::fakes {

// Printer sheets that stay open until the test answers them, as a user would: a chooser for the
// print service (`service.setChooser([&](QString role) { return sheets.show(role); })`).
struct ScriptedSheets {
    struct Sheet {
        QString role;
        bool open = true;
        std::optional<PrinterReference> pick;
    };
    QList<std::shared_ptr<Sheet>> opened;

    QCoro::Task<std::optional<PrinterReference>> show(QString role) {
        auto sheet = std::make_shared<Sheet>();
        sheet->role = role;
        opened << sheet;
        while (sheet->open) {
            QTimer poll;
            poll.setSingleShot(true);
            poll.start(std::chrono::milliseconds(5));
            co_await poll;
        }
        co_return sheet->pick;
    }

    // Closes sheet `index` with the printer `pick` ("spooler:Bar"), or with none.
    void answer(int index, std::optional<std::string> pick) {
        opened.at(index)->pick = pick ? std::optional(parsePrinterReference(*pick)) : std::nullopt;
        opened.at(index)->open = false;
    }

    int openCount() const {
        return int(std::count_if(opened.begin(), opened.end(), [](auto& s) { return s->open; }));
    }
};

}  // namespace printchannel::fakes
