#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace keyglide {

class FigureLabel;

// A tile of a value (shown as it is, large, with digits of equal width) over its localized name.
class Metric : public QWidget {
    Q_OBJECT
public:
    // `name` is a text key; `value` is shown unchanged.
    Metric(const QString& name, const QString& value, QWidget* parent = nullptr);

    const QString& name() const { return m_name; }
    QString value() const;
    void setValue(const QString& value);

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyColors();

    QString m_name;
    FigureLabel* m_value;
    QLabel* m_caption;
};

} // namespace keyglide
