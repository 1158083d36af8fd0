#pragma once
// The rules of the New Image dialog as plain functions: the template catalogue, the measure units
// and their conversions, the captions and pictures of the template buttons, the OK-state check and
// the final size in pixels. Numbers are read and written in the given locale; every rounding to
// an integer takes halves to the even neighbour.
#include <QImage>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace kestrova {

// Index into the unit list of the dialog.
enum class MeasureUnit : int { Pixels = 0, Inches = 1, Centimetres = 2, Millimetres = 3 };

struct ImageTemplate {
    QString name; // may be empty; shown as it stands
    double width = 0;
    double height = 0;
    int dpi = 72;
    MeasureUnit unit = MeasureUnit::Pixels;
};

struct TemplateCategory {
    const char* name; // English; translated when listed
    std::vector<ImageTemplate> templates;
};

// Every category with its templates, in the order the dialog lists them. The "Mobile" templates
// without a resolution of their own take mobileDefaultDpi (the DPI entered in the dialog, else 72).
std::vector<TemplateCategory> templateCatalogue(int mobileDefaultDpi = 72);

// English names of the units in unit order: "pixels", "inches", "cm", "mm".
QStringList measureUnitNames();


// value converted from unit `from` to unit `to` at resolution dpi. Equal units give the value
// unchanged; nothing when pixels are involved and dpi is 0.
std::optional<double> convertMeasure(double value, MeasureUnit from, MeasureUnit to, double dpi);
// Error texts (English, translated when shown; %1.. are filled from NewImageSize::errorArgs).
inline constexpr const char* kDpiNotSetError = "Cannot convert pixels. DPI not set";
inline constexpr const char* kNotIntegerError = "'%1' is not a valid integer value";
inline constexpr const char* kNotRealError = "'%1' is not a valid floating point value";
inline constexpr const char* kSizeLimitError =
    "The image size %1 x %2 pixels is not possible: each side must be between 1 and %3 pixels and the image at "
    "most %4 megapixels.";

// The shortest decimal form of value in the locale, without thousands separators ("8.5", "1640").
QString shortestDecimal(double value, const QLocale& locale);
// A real number in the locale's format; nothing for any other text.
std::optional<double> readReal(const QString& text, const QLocale& locale);

// Caption of a template button: name + " " + width + " x " + height + " " + unitName.
QString templateCaption(const ImageTemplate& t, const QString& unitName, const QLocale& locale);
// The outline of the template's proportions in a side x side square (margin a tenth of the side).
QRect templateOutlineRect(const ImageTemplate& t, int side);
// Picture of a template button: the white outline on a transparent square.
QImage templateIcon(const ImageTemplate& t, int side);

// Width and height texts after the unit changes from `from` to `to`: two decimals for units other
// than pixels, whole numbers for pixels. Nothing when a text is not a number or the conversion
// needs a resolution it does not have (the edits then stay as they are).
struct SizeTexts {
    QString width;
    QString height;
};
std::optional<SizeTexts> convertSizeTexts(const QString& width, const QString& height, const QString& dpi,
                                          MeasureUnit from, MeasureUnit to, const QLocale& locale);

// Whether OK may be pressed: a title that is not blank, width and height above 0.00001 and a DPI
// of at least 0, all read as real numbers.
bool newImageInputValid(const QString& title, const QString& width, const QString& height, const QString& dpi,
                        const QLocale& locale);

// The size of the new image in pixels and its resolution, or the error to show. With pixels the
// width and height must be whole numbers; with other units they are converted at the DPI and
// rounded. The DPI must be a whole number.
struct NewImageSize {
    int width = 0;
    int height = 0;
    int dpi = 0;
    QString error;         // English error text; empty on success
    QStringList errorArgs; // values for its %1, %2, ...
    // The error as shown: translated, then filled.
    QString message() const;
};
NewImageSize newImagePixelSize(const QString& width, const QString& height, const QString& dpi, MeasureUnit unit,
                               const QLocale& locale);

} // namespace kestrova
