/*
 * Maps the scan engines to stored texts and German labels and reads stored texts back.
 */
#include "app/data/entities/prescription_scan_engine.h"

QString value(PrescriptionScanEngine engine)
{
    return engine == PrescriptionScanEngine::ocr ? QStringLiteral("ocr") : QStringLiteral("ai");
}

QString label(PrescriptionScanEngine engine)
{
    return engine == PrescriptionScanEngine::ocr ? QStringLiteral("Texterkennung (OCR)") : QStringLiteral("KI (Standard)");
}

// The comparison is case-sensitive and does not trim, so "OCR" gives `ai`.
PrescriptionScanEngine prescriptionScanEngineFromValue(const std::optional<QString>& text)
{
    return text == value(PrescriptionScanEngine::ocr) ? PrescriptionScanEngine::ocr : PrescriptionScanEngine::ai;
}
