#pragma once
// The label printer: one printed row holds three equal labels, each with the
// drug code as a Code 128 symbol and as text, the shop text and the price.
// Rows go to the default printer, one row per page of label stock, or to a
// PDF file when one is set (tests and previews).
#include <QRectF>
#include <QString>
#include <memory>

class QPainter;
class QPrinter;

namespace LabelPrinter {

struct Label {
    QString code;      // drug code: the symbol's data and its text
    QString shopText;  // printed above the symbol
    QString price;     // printed as given
};

// When set, rows are written to this PDF file instead of the default printer.
void setPdfOutput(const QString &path);
QString pdfOutput();

class Sheet {
public:
    Sheet();
    ~Sheet();
    Sheet(const Sheet &) = delete;
    Sheet &operator=(const Sheet &) = delete;

    // Opens the printer (or the PDF file). False with a reason when there is
    // no printer or the file cannot be written.
    bool open(QString *error);
    // Prints one row: the label three times across. False with a reason.
    bool printRow(const Label &label, QString *error);
    // Ends the job; false with a reason when it did not finish.
    bool close(QString *error);
    int rowsPrinted() const { return m_rows; }

private:
    std::unique_ptr<QPrinter> m_printer;
    std::unique_ptr<QPainter> m_painter;
    int m_rows = 0;
};

// Draws the Code 128 symbol of `data` into the rectangle (in the painter's
// units), bars only; false when zint refuses the data.
bool drawCode128(QPainter &p, const QRectF &rect, const QString &data, QString *error);

}
