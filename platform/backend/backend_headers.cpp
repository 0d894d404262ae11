/*
 * Erases each spelling of a header from `base` before inserting the one of `top`, so "accept"
 * there removes both "Accept" and "ACCEPT".
 */
#include "platform/backend/backend_headers.h"

BackendHeaders overlaidHeaders(BackendHeaders base, const BackendHeaders& top)
{
    for (auto header = top.begin(); header != top.end(); ++header) {
        for (auto it = base.begin(); it != base.end();) {
            if (it.key().compare(header.key(), Qt::CaseInsensitive) == 0)
                it = base.erase(it);
            else
                ++it;
        }
        base.insert(header.key(), header.value());
    }
    return base;
}
