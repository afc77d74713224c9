#pragma once

#include <functional>

#include <string>
#include <vector>

#include <QDialog>

#include "desktop_entry.h"
#include "platform/platform.h"

class QDialogButtonBox;
class QLineEdit;
class QListWidget;

namespace keyglide {

// Lists the installed applications with name and icon; a filter field narrows the list, and
// several can be chosen at once.
class ApplicationPickerDialog : public QDialog {
    Q_OBJECT
public:
    explicit ApplicationPickerDialog(const std::vector<DesktopEntry>& entries, QWidget* parent = nullptr);

    void setFilter(const QString& text);
    std::vector<std::string> selectedIds() const;
    // Ids of the rows the filter leaves visible, in display order.
    std::vector<std::string> visibleIds() const;

    QLineEdit* filterField() const { return m_filter; }
    QListWidget* list() const { return m_list; }

private:
    void applyFilter();
    void updateButtons();

    QLineEdit* m_filter;
    QListWidget* m_list;
    QDialogButtonBox* m_buttons;
};

// The picker the monitor uses: the dialog over the desktop entries, run modally.
// The dialog's own texts, in the interface's language: the window title and the filter's hint.
struct PickerTexts {
    QString title;
    QString filter;
};

class DesktopApplicationPicker : public ApplicationPicker {
public:
    using Texts = std::function<PickerTexts()>;
    // `texts` is asked each time the dialog opens, so a change of language shows at once.
    explicit DesktopApplicationPicker(QWidget* parent = nullptr, Texts texts = {})
        : m_parent(parent), m_texts(std::move(texts)) {}
    std::optional<std::vector<std::string>> choose() override;

private:
    QWidget* m_parent;
    Texts m_texts;
};

} // namespace keyglide
