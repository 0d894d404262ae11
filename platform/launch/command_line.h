#pragma once

// The program's command line: one list of what it accepts, which the commands' parsers and `lumrik --help`
// both read, so the help never names an option the program does not know or leaves one out.
//
// A command is the program's first argument and runs without a window (and without a display); its
// options follow it. Without a command the program starts; a "lumrik:" address among the arguments opens
// it (see AppLinks).

#include <vector>

#include <QString>

namespace command_line {

inline constexpr char kHelp[] = "--help";
inline constexpr char kSetupServer[] = "--setup-server";
inline constexpr char kAppRole[] = "--app-role";
inline constexpr char kAppPasswordFile[] = "--app-password-file";
inline constexpr char kCreatePractice[] = "--create-practice";
inline constexpr char kName[] = "--name";
inline constexpr char kAdmin[] = "--admin";
inline constexpr char kAddUser[] = "--add-user";
inline constexpr char kEmail[] = "--email";
inline constexpr char kRole[] = "--role";
inline constexpr char kPasswordFile[] = "--password-file";
inline constexpr char kSetMailPassword[] = "--set-mail-password";
inline constexpr char kAddress[] = "lumrik:";

struct Entry {
    enum class Kind { command, option, address };
    Kind kind;
    const char* name;
    const char* value;       // what follows it, as the help shows it; "" for nothing
    const char* description; // one line
    const char* command;     // the command an option belongs to; nullptr for commands and the address
};

// In the order the help shows them: each command followed by its options, the address last.
const std::vector<Entry>& entries();

// Whether `argument` names a command (as the program's first argument).
bool isCommand(const QString& argument);
// Whether `argument` is one of the options `command` takes.
bool isOptionOf(const QString& command, const QString& argument);

// What `lumrik --help` prints.
QString helpText();

} // namespace command_line
