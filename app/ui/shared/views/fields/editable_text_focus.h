#pragma once

class QWidget;

// The user is typing: the widget is a text field, a plain-text or a rich-text editor that is not read-only.
// Keyboard shortcuts that would take arrows or letters away from the field step back then.
bool isEditableText(const QWidget* widget);
