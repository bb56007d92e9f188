/*
 * Backs the settings screen. It reads the current choices through PrinterRoles and writes changes
 * with writeGeneral, useProfile and remember. Each mutator checks _locked first and refuses with
 * lockedText while locked. The changed signal makes QML re-read the address, the roles and the
 * profile names, while the prints come from the journal each time opened runs. The PIN is held as
 * the file holds it, and unlock compares typed text against it through pinMatches.
 */
#include "ui/screens/settings_screen.h"

#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QVariantMap>
#include <set>

#include "journal/journal.h"
#include "names/visible_name.h"
#include "settings/settings_file.h"
#include "ui/screens/settings_pin.h"

namespace printchannel {

namespace {

// The roles every terminal has, listed even before a printer was chosen for them.
const char* const usualRoles[] = {"receipt", "kitchen"};

QString fromStd(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// "Ticket 2317 · kitchen · printed" with the printer, for the list of prints.
QVariantMap printEntry(const PrintJob& job) {
    // The ticket number and printer are passed through visibleName. With order "2317", role
    // "kitchen" and a printer set, the text reads "Ticket 2317 (kitchen) on " followed by the
    // printer's visible name; with no order it reads "A kitchen print".
    QString text = job.order.empty() ? QStringLiteral("A %1 print").arg(fromStd(job.role))
                                     : QStringLiteral("Ticket %1 (%2)")
                                           .arg(fromStd(visibleName(job.order)), fromStd(job.role));
    if (!job.printer.empty())
        text += QStringLiteral(" on ") + fromStd(visibleName(job.printer));
    // The outcome is the state's name, followed by ": detail" only when the job carries a detail.
    QString outcome = fromStd(jobStateName(job.state));
    if (!job.detail.empty())
        outcome += QStringLiteral(": ") + fromStd(job.detail);
    // job.updated is in milliseconds since the epoch and is shown as day.month. hour:minute,
    // without the year.
    return {{QStringLiteral("text"), text},
            {QStringLiteral("outcome"), outcome},
            {QStringLiteral("time"),
             QDateTime::fromMSecsSinceEpoch(job.updated).toString(QStringLiteral("dd.MM. HH:mm"))}};
}

// Every change waits for the PIN while the screen is locked, whoever asks for it.
QString lockedText() {
    return QStringLiteral("Enter the PIN first.");
}

}  // namespace

SettingsScreenState::SettingsScreenState(HomeScreenState& home, PrinterRoles& roles,
                                         PrintService& printService, QObject* parent)
    : QObject(parent), _home(&home), _roles(&roles), _printService(&printService) {
    // A settings file with no PIN leaves _pin empty, so hasPin is false and the screen never
    // locks.
    if (const std::optional<std::string>& pin = roles.settings().pin)
        _pin = QString::fromStdString(*pin);
    if (!_pin.isEmpty() && !isPinHash(_pin)) {
        // Written by hand: from now on the file holds only its hash.
        const QString hashed = hashPin(_pin);
        // writeGeneral returns a problem only on failure. On success _pin becomes the hash; on
        // failure the written text stays in _pin and is still matched as written.
        if (!_roles->writeGeneral("pin", hashed.toStdString()))
            _pin = hashed;
    }
    // The screen starts locked only when a PIN exists.
    _locked = hasPin();
    // An address change made on the home screen reaches QML through changed, so the shown address
    // is re-read.
    connect(_home, &HomeScreenState::addressChanged, this, &SettingsScreenState::changed);
}

QString SettingsScreenState::address() const {
    return _home->address().toString(QUrl::FullyEncoded);
}

QVariantList SettingsScreenState::roles() const {
    const Settings& settings = _roles->settings();
    // The std::set sorts the role names and drops duplicates. For example, printers {bar} and
    // profiles {kitchen} give bar, kitchen, receipt.
    std::set<std::string> names(std::begin(usualRoles), std::end(usualRoles));
    for (const auto& [role, printer] : settings.printers)
        names.insert(role);
    for (const auto& [role, profile] : settings.profiles)
        names.insert(role);
    for (const auto& [role, seconds] : settings.holdSeconds)
        names.insert(role);
    QVariantList list;
    for (const std::string& role : names) {
        const auto printer = settings.printers.find(role);
        const auto profile = settings.profiles.find(role);
        // A role without a chosen printer shows an empty printer, and a role without a profile
        // shows "default".
        list.append(QVariantMap{
            {QStringLiteral("role"), QString::fromStdString(role)},
            {QStringLiteral("printer"),
             printer == settings.printers.end()
                 ? QString()
                 : fromStd(visibleName(printer->second.text()))},
            {QStringLiteral("profile"), QString::fromStdString(profile == settings.profiles.end()
                                                                   ? std::string("default")
                                                                   : profile->second)},
        });
    }
    return list;
}

QStringList SettingsScreenState::profileNames() const {
    QStringList names;
    for (const PrinterProfile& profile : _roles->settings().printerProfiles->all())
        names.append(QString::fromStdString(profile.name()));
    return names;
}

void SettingsScreenState::opened() {
    _readPrints();
    // The screen relocks only if it has a PIN and is open; lockChanged is emitted only when the
    // state really flips.
    if (hasPin() && !_locked) {
        _locked = true;
        emit lockChanged();
    }
}

bool SettingsScreenState::unlock(const QString& pin) {
    // The hasPin check is needed because an empty stored PIN would otherwise match empty input.
    if (!hasPin() || !pinMatches(pin, _pin))
        return false;
    _locked = false;
    emit lockChanged();
    return true;
}

QString SettingsScreenState::setPin(const QString& pin) {
    if (_locked)
        return lockedText();
    // An empty PIN stores an empty value, which removes the lock from then on.
    const QString stored = pin.isEmpty() ? QString() : hashPin(pin);
    if (const std::optional<std::string> problem =
            _roles->writeGeneral("pin", stored.toStdString()))
        return QStringLiteral("The PIN could not be saved: %1.").arg(QString::fromStdString(*problem));
    // _pin changes only after the file write succeeds, and lockChanged is emitted because hasPin
    // may have flipped. The screen stays unlocked.
    _pin = stored;
    emit lockChanged();
    return {};
}

QString SettingsScreenState::setAddress(const QString& text) {
    if (_locked)
        return lockedText();
    return _home->useAddress(text);
}

void SettingsScreenState::choosePrinter(const QString& role) {
    if (_locked)
        return;
    // The returned task is not awaited: the coroutine resumes on its own once the sheet yields a
    // printer.
    _choose(role);  // runs on by itself
}

QCoro::Task<void> SettingsScreenState::_choose(QString role) {
    // The state may be destroyed while the sheet is open, so every step after the co_await first
    // checks self.
    const QPointer<SettingsScreenState> self(this);
    std::optional<PrinterReference> pick;
    try {
        // A failing pick is shown through the home screen and nothing is saved.
        pick = co_await _home->pickPrinter(role);
    } catch (const std::exception& error) {
        if (self)
            _home->showProblem(QString::fromUtf8(error.what()));
        co_return;
    }
    // Without a picked printer the role keeps its previous printer.
    if (!self || !pick)
        co_return;
    // The pick is remembered first, then changed makes QML re-read the roles list with the new
    // printer.
    _roles->remember(role, *pick);
    emit changed();
}

QString SettingsScreenState::setProfile(const QString& role, const QString& profile) {
    if (_locked)
        return lockedText();
    if (const std::optional<std::string> problem =
            _roles->useProfile(role.toStdString(), profile.toStdString()))
        return QString::fromStdString(*problem);
    emit changed();
    return {};
}

void SettingsScreenState::testPrint(const QString& role) {
    if (_locked)
        return;
    // The test receipt goes through the same handleWebMessage path as a message posted by the
    // page, so a failure surfaces where real prints fail.
    _home->handleWebMessage(testMessage(role));
}

QString SettingsScreenState::testMessage(const QString& role) {
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
    // The shape is printer.role plus receiptData with a header, a single item and a footer, with
    // amounts given as strings such as "0.00".
    const QJsonObject message{
        {QStringLiteral("printer"), QJsonObject{{QStringLiteral("role"), role}}},
        {QStringLiteral("receiptData"),
         QJsonObject{
             {QStringLiteral("header"),
              QJsonObject{{QStringLiteral("businessName"), QStringLiteral("PrintChannel")},
                          {QStringLiteral("receiptTitle"), QStringLiteral("Test print")},
                          {QStringLiteral("dateTitle"), QStringLiteral("Date")},
                          {QStringLiteral("dateValue"), now}}},
             {QStringLiteral("items"),
              QJsonArray{QJsonObject{
                  {QStringLiteral("name"), QStringLiteral("The %1 printer works").arg(role)},
                  {QStringLiteral("quantity"), QStringLiteral("1")},
                  {QStringLiteral("singlePrice"), QStringLiteral("0.00")},
                  {QStringLiteral("totalPrice"), QStringLiteral("0.00")}}}},
             {QStringLiteral("footer"),
              QJsonObject{{QStringLiteral("totalTitle"), QStringLiteral("Total")},
                          {QStringLiteral("totalValue"), QStringLiteral("0.00")}}}}},
    };
    return QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact));
}

void SettingsScreenState::_readPrints() {
    QVariantList prints;
    // Without a journal the list is emptied and still announced.
    if (Journal* journal = _printService->journal()) {
        try {
            // Reads at most settingsScreenPrints (20) jobs.
            for (const PrintJob& job : journal->recent(settingsScreenPrints))
                prints.append(printEntry(job));
        } catch (const JournalError& error) {
            // A journal error shows up as one more entry, with the reason as its outcome and an
            // empty time.
            prints.append(QVariantMap{{QStringLiteral("text"), QStringLiteral("The journal cannot be read")},
                                      {QStringLiteral("outcome"), QString::fromUtf8(error.what())},
                                      {QStringLiteral("time"), QString()}});
        }
    }
    // The whole list is replaced, so QML always sees one complete, fresh reading.
    _prints = prints;
    emit printsChanged();
}

}  // namespace printchannel
