#pragma once

// The page builder of the PDF viewer (PdfViewerRoute), for the route table.

struct PageRouteInfo;
class QWidget;
class ServiceLocator;

// PdfViewerRoute with its arguments (none: an empty URL, which shows the error). Needs BackendClient,
// PdfOutput and ToastService.
QWidget* createPdfViewerScreen(ServiceLocator& locator, const PageRouteInfo& route);
