/*
 * Turns a caught exception into a replacement widget and a crash report. buildErrorSurface takes
 * the type name from exceptionTypeName, passes it to the process-wide ErrorSurfaceReports, whose
 * set holds back repeats, and then creates the view. That set has no lock, so callers must not use
 * it from several threads at once.
 */
#include "app/ui/shared/views/errors/error_surface.h"

#include <cxxabi.h>

#include <QStringList>

#include "app/data/di/service_locator.h"
#include "app/ui/shared/views/errors/build_error_view.h"
#include "platform/crash/crash_reporting.h"

using namespace Qt::StringLiterals;

bool ErrorSurfaceReports::report(const QString& typeName, const QString& library, const QString& stack)
{
    if (reported_.contains(typeName))
        return false;
    // Entered before the report is attempted, so a type whose report fails is not tried again.
    reported_.insert(typeName);
    // The surface is shown all the same when the report fails.
    CrashReporting::reportQuietly([&](CrashReporting& reporter) {
        reporter.captureMessage(u"Fehlerfläche angezeigt: "_s + typeName, CrashReporting::Level::Error,
                                {{u"source"_s, u"error_surface"_s}},
                                {{u"flutter_error.exception_type"_s, typeName},
                                 {u"flutter_error.library"_s, library},
                                 {u"flutter_error.stack"_s, firstLines(stack, kMaxStackLines)}});
    });
    return true;
}

ErrorSurfaceReports& ErrorSurfaceReports::instance()
{
    static ErrorSurfaceReports reports;
    return reports;
}

QString exceptionTypeName(std::exception_ptr error)
{
    // Rethrowing a null exception_ptr is undefined, so that case has to leave first.
    if (!error)
        return u"unknown"_s;
    try {
        // The type can only be asked for while the exception is being handled, hence the rethrow
        // into a catch-all.
        std::rethrow_exception(error);
    } catch (...) {
        if (const std::type_info* type = abi::__cxa_current_exception_type())
            return demangledTypeName(*type);
    }
    return u"unknown"_s;
}

QString firstLines(const QString& text, int maxLines)
{
    if (text.isEmpty())
        return text;
    // A text with fewer lines comes back whole; "a\nb\nc" with a limit of 2 gives "a\nb".
    return text.split(u'\n').mid(0, maxLines).join(u'\n');
}

QWidget* buildErrorSurface(std::exception_ptr error, const QString& library, QWidget* parent)
{
    ErrorSurfaceReports::instance().report(exceptionTypeName(error), library, QString());
    return new BuildErrorView(parent);
}
