#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <QCoro/QCoroTask>

#include "print/print_service.h"
#include "print/printer_roles.h"
#include "ui/screens/home_screen.h"

namespace printchannel {

// How many prints the settings screen lists, newest first.
inline constexpr std::size_t settingsScreenPrints = 20;

// The state of the settings screen, where staff fix what the set-up form and the printer sheet
// chose: the POS address, each role's printer and profile (with a test print), and the last prints
// with their outcome. An optional PIN guards it. Every change is written to the user's settings
// file at once and takes effect at the next load and print, without a restart.
class SettingsScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application creates the settings screen's state with its services.")
    Q_PROPERTY(QString address READ address NOTIFY changed)
    // One entry per role: {role, printer (as shown), profile}.
    Q_PROPERTY(QVariantList roles READ roles NOTIFY changed)
    Q_PROPERTY(QStringList profileNames READ profileNames NOTIFY changed)
    // The last prints: {text, state, time}.
    Q_PROPERTY(QVariantList prints READ prints NOTIFY printsChanged)
    Q_PROPERTY(bool hasPin READ hasPin NOTIFY lockChanged)
    Q_PROPERTY(bool locked READ locked NOTIFY lockChanged)

public:
    // The services must outlive the state. A PIN that the file holds as written is kept hashed
    // from now on.
    SettingsScreenState(HomeScreenState& home, PrinterRoles& roles, PrintService& printService,
                        QObject* parent = nullptr);

    QString address() const;
    QVariantList roles() const;
    QStringList profileNames() const;
    QVariantList prints() const { return _prints; }
    bool hasPin() const { return !_pin.isEmpty(); }
    bool locked() const { return _locked; }

    // The screen opens: the prints are read afresh, and a PIN locks it again.
    Q_INVOKABLE void opened();
    // The PIN typed to open the screen; false when it is not the one.
    Q_INVOKABLE bool unlock(const QString& pin);
    // A new PIN (empty: none); the problem in words, or an empty text.
    Q_INVOKABLE QString setPin(const QString& pin);

    // The POS address: checked, saved and opened as the set-up form does. The problem in words,
    // or an empty text.
    Q_INVOKABLE QString setAddress(const QString& text);
    // The printer sheet for `role`; the pick becomes its printer.
    Q_INVOKABLE void choosePrinter(const QString& role);
    // The profile that composes `role`'s receipts; the problem in words, or an empty text.
    Q_INVOKABLE QString setProfile(const QString& role, const QString& profile);
    // A short receipt on `role`'s printer, through the print path of every receipt: a failure
    // shows in the "Print Error" dialog.
    Q_INVOKABLE void testPrint(const QString& role);

    // The test print's message for `role`.
    static QString testMessage(const QString& role);

Q_SIGNALS:
    void changed();
    void printsChanged();
    void lockChanged();

private:
    QCoro::Task<void> _choose(QString role);
    void _readPrints();

    HomeScreenState* _home;
    PrinterRoles* _roles;
    PrintService* _printService;
    QString _pin;  // as the file holds it: a hash (or, until it could be written, as written)
    bool _locked = false;
    QVariantList _prints;
};

}  // namespace printchannel
