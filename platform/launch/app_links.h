#pragma once

// The address the program was opened with ("lumrik:…", e.g. the bank's web form returning into the
// program). The desktop file registers the scheme, so the desktop starts the program with the address as
// its argument. One program per user: a second start hands its address to the running one over a local
// socket and ends. The socket lives in the user's own runtime folder (mode 0700), so no other user can
// hand an address in; whatever comes in is still checked like outside input.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QLocalServer;

class AppLinks : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxLength = 2048;
    // Where the bank's web form returns to (it adds its "baReentry" marker): the desktop opens the program.
    static constexpr const char* kBankReturn = "lumrik://bank-return";

    explicit AppLinks(QObject* parent = nullptr);
    ~AppLinks() override;

    // The latest address: the one the program was opened with, or one a later start handed over; empty
    // when none.
    QString address() const { return address_; }
    // Keeps `address` when it is acceptable (tests inject theirs here); false otherwise.
    bool setAddress(const QString& address);

    // A "lumrik:" address of at most kMaxLength characters, without control characters.
    static bool isAcceptable(const QString& text);
    // The first acceptable argument after the program name; empty when none.
    static QString fromArguments(const QStringList& arguments);
    // This user's socket: a path in the user's runtime folder, else in the home folder.
    static QString serverName();

    // Hands `address` to a program listening under `serverName`; true when one took it.
    static bool handOver(const QString& serverName, const QString& address, int timeoutMs = 2000);
    // Listens under `serverName` for later starts (a stale socket of an ended program is replaced);
    // false while another program listens there, or when it is not possible.
    bool listen(const QString& serverName);

    // The program's own: filled by the runner at start.
    static AppLinks& system();

signals:
    void addressReceived(const QString& address);

private:
    void accept();

    QString address_;
    QPointer<QLocalServer> server_;
};
