#pragma once

// A scan-data map crossing a route that carries JSON (the patient record's prefill): the image bytes
// ("_scan_image_bytes", in nested maps too) travel as Base64 text and come back as bytes.

#include <QVariantMap>

#include "platform/values/row.h"

Row scanDataToRow(const QVariantMap& map);
QVariantMap scanDataFromRow(const Row& row);
