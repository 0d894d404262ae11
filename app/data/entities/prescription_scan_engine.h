#pragma once

#include <optional>

#include <QString>

// The engine that reads scanned prescriptions (the practice's `scan_engine` text).
enum class PrescriptionScanEngine { ai, ocr };

// The stored value: "ai", "ocr".
QString value(PrescriptionScanEngine engine);
// The German label: "KI (Standard)", "Texterkennung (OCR)".
QString label(PrescriptionScanEngine engine);
// The engine whose stored value equals the text exactly; `ai` otherwise, also for none.
PrescriptionScanEngine prescriptionScanEngineFromValue(const std::optional<QString>& text);
