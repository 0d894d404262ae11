#include "app/data/database/daos/table_mapping.h"

QString numberedPlaceholders(std::size_t count)
{
    QString out;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0)
            out += u',';
        out += u'?' + QString::number(i + 1);
    }
    return out;
}
