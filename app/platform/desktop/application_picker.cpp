#include "application_picker.h"

#include <algorithm>

#include <QCollator>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QIcon>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace keyglide {

namespace {

constexpr int idRole = Qt::UserRole;

QIcon iconFor(const std::string& icon) {
    if (icon.empty()) return QIcon::fromTheme(QStringLiteral("application-x-executable"));
    QString name = QString::fromStdString(icon);
    if (name.startsWith(QLatin1Char('/'))) return QFileInfo::exists(name) ? QIcon(name) : QIcon();
    return QIcon::fromTheme(name, QIcon::fromTheme(QStringLiteral("application-x-executable")));
}

} // namespace

ApplicationPickerDialog::ApplicationPickerDialog(const std::vector<DesktopEntry>& entries, QWidget* parent)
    : QDialog(parent), m_filter(new QLineEdit(this)), m_list(new QListWidget(this)),
      m_buttons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this)) {
    setWindowTitle(tr("Choose Applications"));
    m_filter->setPlaceholderText(tr("Filter"));
    m_filter->setClearButtonEnabled(true);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setIconSize(QSize(24, 24));

    std::vector<DesktopEntry> sorted = entries;
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(sorted.begin(), sorted.end(), [&](const DesktopEntry& a, const DesktopEntry& b) {
        return collator.compare(QString::fromStdString(a.name), QString::fromStdString(b.name)) < 0;
    });
    for (const DesktopEntry& e : sorted) {
        auto* item =
            new QListWidgetItem(iconFor(e.icon), QString::fromStdString(e.name.empty() ? e.id : e.name));
        item->setData(idRole, QString::fromStdString(e.id));
        item->setToolTip(QString::fromStdString(e.id));
        m_list->addItem(item);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_filter);
    layout->addWidget(m_list);
    layout->addWidget(m_buttons);
    resize(420, 480);

    connect(m_filter, &QLineEdit::textChanged, this, &ApplicationPickerDialog::applyFilter);
    connect(m_list, &QListWidget::itemSelectionChanged, this, &ApplicationPickerDialog::updateButtons);
    connect(m_list, &QListWidget::itemActivated, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    updateButtons();
}

void ApplicationPickerDialog::setFilter(const QString& text) {
    m_filter->setText(text);
}

void ApplicationPickerDialog::applyFilter() {
    const QString text = m_filter->text().trimmed();
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem* item = m_list->item(i);
        bool match = text.isEmpty() || item->text().contains(text, Qt::CaseInsensitive) ||
                     item->data(idRole).toString().contains(text, Qt::CaseInsensitive);
        item->setHidden(!match);
        // What the filter hides is not chosen behind the user's back.
        if (!match) item->setSelected(false);
    }
    updateButtons();
}

void ApplicationPickerDialog::updateButtons() {
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(!m_list->selectedItems().isEmpty());
}

std::vector<std::string> ApplicationPickerDialog::selectedIds() const {
    std::vector<std::string> ids;
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem* item = m_list->item(i);
        if (item->isSelected() && !item->isHidden())
            ids.push_back(item->data(idRole).toString().toStdString());
    }
    return ids;
}

std::vector<std::string> ApplicationPickerDialog::visibleIds() const {
    std::vector<std::string> ids;
    for (int i = 0; i < m_list->count(); ++i)
        if (!m_list->item(i)->isHidden())
            ids.push_back(m_list->item(i)->data(idRole).toString().toStdString());
    return ids;
}

std::optional<std::vector<std::string>> DesktopApplicationPicker::choose() {
    ApplicationPickerDialog dialog(installedApplications(), m_parent);
    if (m_texts) {
        const PickerTexts texts = m_texts();
        dialog.setWindowTitle(texts.title);
        dialog.filterField()->setPlaceholderText(texts.filter);
    }
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.selectedIds();
}

} // namespace keyglide
