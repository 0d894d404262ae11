#pragma once

#include <string>
#include <vector>

#include <QString>

// The columns of one backend table that are stored encrypted: text columns, and columns holding a JSON
// list or map that is encrypted as its JSON text.
struct EncryptedColumns {
    std::vector<std::string> columns;
    std::vector<std::string> jsonColumns;

    bool isEmpty() const { return columns.empty() && jsonColumns.empty(); }
};

// The entry of a backend table; an empty entry for every table without encrypted columns.
const EncryptedColumns& encryptedColumnsFor(const QString& table);
