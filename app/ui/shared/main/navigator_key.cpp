/*
 * Provides the process-wide key as a static built on first use.
 */
#include "app/ui/shared/main/navigator_key.h"

NavigatorKey& NavigatorKey::global()
{
    static NavigatorKey key;
    return key;
}
