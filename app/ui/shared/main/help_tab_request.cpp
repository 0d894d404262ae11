/*
 * Holds one pending target in a static that request() overwrites, indexFor() reads and clear()
 * empties. A later request replaces one not yet handled. Looking up an index leaves the target in
 * place, so the screen has to clear it after jumping or the same tab matches again.
 */
#include "app/ui/shared/main/help_tab_request.h"

ValueNotifier<std::optional<HelpTabTarget>>& HelpTabRequest::pending()
{
    static ValueNotifier<std::optional<HelpTabTarget>> target(std::nullopt);
    return target;
}

HelpTabTarget HelpTabRequest::request(std::optional<QString> screenKey, QString tabKey)
{
    HelpTabTarget target{std::move(screenKey), std::move(tabKey)};
    pending().setValue(target);
    return target;
}

std::optional<int> HelpTabRequest::indexFor(const std::optional<QString>& screenKey,
                                            const std::optional<QStringList>& tabKeys)
{
    const std::optional<HelpTabTarget>& target = pending().value();
    // A target stored without a screen key matches no screen, since screenKey is known to be set
    // when the two are compared.
    if (!target || !screenKey || !tabKeys || target->screenKey != screenKey)
        return std::nullopt;
    const qsizetype index = tabKeys->indexOf(target->tabKey);
    if (index < 0)
        return std::nullopt;
    return int(index);
}

void HelpTabRequest::clear()
{
    pending().setValue(std::nullopt);
}
