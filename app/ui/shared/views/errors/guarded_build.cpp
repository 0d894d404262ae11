/*
 * Runs a widget builder and sends each kind of failure, a missing builder and a null result
 * included, down one exception path that ends in buildErrorSurface.
 */
#include "app/ui/shared/views/errors/guarded_build.h"

#include <stdexcept>

#include <QWidget>

#include "app/ui/shared/views/errors/error_surface.h"

QWidget* buildOrErrorSurface(const WidgetBuilder& build, QWidget* parent, const QString& library)
{
    try {
        if (!build)
            throw std::invalid_argument("no builder");
        if (QWidget* built = build(parent))
            return built;
        throw std::logic_error("the builder returned no widget");
    } catch (...) {
        return buildErrorSurface(std::current_exception(), library, parent);
    }
}
