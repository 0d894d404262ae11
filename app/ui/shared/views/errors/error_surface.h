#pragma once

// What the router shows in place of a page whose construction threw (BuildErrorView), and the report that
// goes with it: each exception type is reported to crash reporting at most once per process, however
// often it fails; the surface is shown every time.

#include <exception>

#include <QSet>
#include <QString>

class QWidget;

class ErrorSurfaceReports {
public:
    static constexpr int kMaxStackLines = 60;

    // Reports the failure unless its type was reported before: the message "Fehlerfläche angezeigt: " +
    // type name at level error, tag "source" = "error_surface", and the context "flutter_error" with
    // "exception_type", "library" and "stack" (at most its first 60 lines). A failing report is ignored.
    // Returns whether this call reported.
    bool report(const QString& typeName, const QString& library, const QString& stack);

    // The process-wide set of reported types.
    static ErrorSurfaceReports& instance();

private:
    QSet<QString> reported_;
};

// The readable type name of the thrown object ("StateError", "std::runtime_error").
QString exceptionTypeName(std::exception_ptr error);
// The first `maxLines` lines of `text`, joined with line breaks.
QString firstLines(const QString& text, int maxLines);

// Reports `error` (see ErrorSurfaceReports; C++ exceptions carry no stack trace, so "stack" is empty) and
// returns a new BuildErrorView, whatever happened to the report.
QWidget* buildErrorSurface(std::exception_ptr error, const QString& library, QWidget* parent = nullptr);
