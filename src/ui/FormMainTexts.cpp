/*
 * Holds the English texts of the main window, the Manage presets window and the Format options
 * dialog in one constant table, and looks them up by identifier. FormMainText finds the row and
 * has its English text translated, so callers name a text by its identifier and never hold the
 * wording themselves. FormMainTextTable hands out the same rows as a whole, untranslated. Nothing
 * here changes at run time, so neither function depends on an earlier call to the other.
 */
#include "ui/FormMainTexts.h"

#include <cstring>
#include <iterator>

#include "localization/WindowText.h"

namespace vantrel {

namespace {

// Identifiers are written in capitals and compared exactly, so a row and the code that asks for it
// must change together: CreatePresetsMenu, for one, asks for "TFORMMAIN.MI_PRESETS.CAPTION". Each
// must be unique, since the lookup stops at the first match and a second row would never be shown.
// The order of the rows matters for nothing else in this file. Some texts hold characters outside
// ASCII, such as the ellipsis in "&Rename…", and are later read as UTF-8. The description of
// TV_DETAILS quotes the caption of ACTIONSORTLISTBYCOLUMN without its "&", so rewording that
// command means rewording both.
constexpr TWindowTextEntry Table[] = {
    {"TFORMMAIN.CAPTION", "Vantrel"},
    // Commands, category File. A command shown in a menu has a mnemonic ("&" before its letter),
    // one letter per menu; the menu bar's titles have theirs.
    {"TFORMMAIN.ACTIONADDFILES.CAPTION", "&Add files"},
    {"TFORMMAIN.ACTIONADDFOLDER.CAPTION", "Add &folder"},
    {"TFORMMAIN.ACTIONPROCESSIMAGES.CAPTION", "&Process Images"},
    {"TFORMMAIN.ACTIONCANCELPROCESSIMAGES.CAPTION", "&Cancel Processing"},
    {"TFORMMAIN.ACTIONEXIT.CAPTION", "E&xit"},
    // Category Options.
    {"TFORMMAIN.ACTIONSCANRECURSIVELY.CAPTION", "&Scan directories recursively"},
    {"TFORMMAIN.ACTIONSHOWFINISHEDMESSAGE.CAPTION", "Show message upon &finishing"},
    {"TFORMMAIN.ACTIONPROCESSINPARALLEL.CAPTION", "&Process several images at once"},
    {"TFORMMAIN.ACTIONKEEPCREATEDDATE.CAPTION", "Keep original &created date"},
    {"TFORMMAIN.ACTIONKEEPMODIFIEDDATE.CAPTION", "Keep original &modified date"},
    {"TFORMMAIN.ACTIONAUTOORIENT.CAPTION", "Apply EXIF &orientation"},
    {"TFORMMAIN.ACTIONKEEPMETADATA.CAPTION", "Keep m&etadata"},
    {"TFORMMAIN.ACTIONKEEPLOCATION.CAPTION", "Keep &location"},
    {"TFORMMAIN.ACTIONKEEPANIMATION.CAPTION", "Keep &animations"},
    {"TFORMMAIN.ACTIONNOUPSCALE.CAPTION", "No upscale of images"},
    {"TFORMMAIN.ACTIONPERCENTAGESIZE.CAPTION", "Target size is a percentage"},
    {"TFORMMAIN.ACTIONFILTERAREA.CAPTION", "&Area average"},
    {"TFORMMAIN.ACTIONFILTERLANCZOS.CAPTION", "&Lanczos 3"},
    {"TFORMMAIN.ACTIONFILTERMITCHELL.CAPTION", "&Mitchell"},
    {"TFORMMAIN.ACTIONFILTERBSPLINE.CAPTION", "&B-spline"},
    {"TFORMMAIN.ACTIONFILTERLINEAR.CAPTION", "L&inear"},
    {"TFORMMAIN.ACTIONFILTERNEAREST.CAPTION", "&Nearest"},
    {"TFORMMAIN.ACTIONALPHAWEIGHTED.CAPTION", "Weight colours by &transparency"},
    {"TFORMMAIN.ACTIONLINEARLIGHT.CAPTION", "Filter in linear lig&ht"},
    {"TFORMMAIN.ACTIONDRAFTDECODE.CAPTION", "Fast &decoding of large JPEGs"},
    {"TFORMMAIN.ACTIONFORMATOPTIONS.CAPTION", "Format optio&ns..."},
    // Category Images.
    {"TFORMMAIN.ACTIONOPENSELECTED.CAPTION", "&Open"},
    {"TFORMMAIN.ACTIONOPENCONTAININGFOLDER.CAPTION", "Open containing &folder"},
    {"TFORMMAIN.ACTIONEXPORTPATHSTOCLIPBOARD.CAPTION", "&Export paths to clipboard"},
    {"TFORMMAIN.ACTIONREMOVESELECTED.CAPTION", "&Remove"},
    {"TFORMMAIN.ACTIONREMOVEALL.CAPTION", "Remove &all"},
    {"TFORMMAIN.ACTIONREMOVESUCCESSFUL.CAPTION", "Remove &successful"},
    // Category View.
    {"TFORMMAIN.ACTIONVIEWTHUMBNAILS.CAPTION", "&Thumbnails"},
    {"TFORMMAIN.ACTIONVIEWDETAILS.CAPTION", "&Details"},
    {"TFORMMAIN.ACTIONVIEWPREVIEW.CAPTION", "&Preview"},
    {"TFORMMAIN.ACTIONSORTLISTBYCOLUMN.CAPTION", "&Sort list by this column"},
    // Category Presets.
    {"TFORMMAIN.ACTIONSAVEPRESET.CAPTION", "&Save current options as preset…"},
    {"TFORMMAIN.ACTIONMANAGEPRESETS.CAPTION", "&Manage presets…"},
    {"TFORMMAIN.ACTIONNOPRESETS.CAPTION", "(no presets)"},
    // The Manage presets window.
    {"TFORMPRESETS.CAPTION", "Manage presets"},
    {"TFORMPRESETS.LB_PRESETS.ACCESSIBLENAME", "Presets"},
    {"TFORMPRESETS.BUTTON_RENAME.CAPTION", "&Rename…"},
    {"TFORMPRESETS.BUTTON_DELETE.CAPTION", "&Delete"},
    {"TFORMPRESETS.BUTTON_CLOSE.CAPTION", "&Close"},
    // Category Help.
    {"TFORMMAIN.ACTIONHELP.CAPTION", "&Help (online)"},
    {"TFORMMAIN.ACTIONFORUM.CAPTION", "&Forum (online)"},
    {"TFORMMAIN.ACTIONHISTORY.CAPTION", "&Version History"},
    {"TFORMMAIN.ACTIONABOUT.CAPTION", "&About"},
    // The main menu.
    {"TFORMMAIN.MI_FILE.CAPTION", "&File"},
    {"TFORMMAIN.MI_OPTIONS.CAPTION", "&Options"},
    {"TFORMMAIN.MI_VIEW.CAPTION", "&View"},
    {"TFORMMAIN.MI_RESAMPLEFILTER.CAPTION", "&Resampling filter"},
    {"TFORMMAIN.MI_PRESETS.CAPTION", "&Presets"},
    {"TFORMMAIN.MI_LANGUAGE.CAPTION", "&Language"},
    {"TFORMMAIN.MI_HELP.CAPTION", "&Help"},
    // The image list.
    {"TFORMMAIN.LV_FILES.ACCESSIBLENAME", "Images to process"},
    {"TFORMMAIN.LABEL_DRAGANDDROP.CAPTION", "Drag and drop your files here"},
    {"TFORMMAIN.OPENDIALOG.TITLE", "Add files"},
    {"TFORMMAIN.SELECTDIRECTORYDIALOG.TITLE", "Select directory:"},
    // The Details view of the list.
    {"TFORMMAIN.TV_DETAILS.ACCESSIBLENAME", "Images to process, with details"},
    {"TFORMMAIN.TV_DETAILS.ACCESSIBLEDESCRIPTION",
     "Sorting the columns leaves the processing order as it is; \"Sort list by this column\" changes it"},
    {"TFORMMAIN.TV_DETAILS.HEADER.ACCESSIBLENAME", "Columns"},
    {"TFORMMAIN.DETAILS.NAME", "Name"},
    {"TFORMMAIN.DETAILS.NAME.DESCRIPTION", "The file's name and its state"},
    {"TFORMMAIN.DETAILS.FOLDER", "Folder"},
    {"TFORMMAIN.DETAILS.FOLDER.DESCRIPTION", "The folder of the file"},
    {"TFORMMAIN.DETAILS.SIZE", "Dimensions"},
    {"TFORMMAIN.DETAILS.SIZE.DESCRIPTION", "The picture's width and height in pixels"},
    {"TFORMMAIN.DETAILS.BYTES", "File size"},
    {"TFORMMAIN.DETAILS.BYTES.DESCRIPTION", "The size of the file"},
    {"TFORMMAIN.DETAILS.OUTPUTSIZE", "Output dimensions"},
    {"TFORMMAIN.DETAILS.OUTPUTSIZE.DESCRIPTION",
     "The output's width and height in pixels: planned from the current options, or as processed"},
    {"TFORMMAIN.DETAILS.OUTPUTBYTES", "Output size"},
    {"TFORMMAIN.DETAILS.OUTPUTBYTES.DESCRIPTION", "The size of the output file, once processed"},
    // The preview pane.
    {"TFORMMAIN.PANEL_PREVIEW.ACCESSIBLENAME", "Preview"},
    {"TFORMMAIN.TOOLBUTTON_PREVIEWFIT.CAPTION", "Fit"},
    {"TFORMMAIN.TOOLBUTTON_PREVIEWFIT.HINT", "Zoom to fit the pane"},
    {"TFORMMAIN.TOOLBUTTON_PREVIEW100.CAPTION", "100 %"},
    {"TFORMMAIN.TOOLBUTTON_PREVIEW100.HINT", "Show the real pixels"},
    {"TFORMMAIN.TOOLBUTTON_PREVIEWSPLIT.CAPTION", "Split"},
    {"TFORMMAIN.TOOLBUTTON_PREVIEWSPLIT.HINT", "Before and after in one picture, divided by a line you can drag"},
    {"TFORMMAIN.TOOLBUTTON_PREVIEWSIDEBYSIDE.CAPTION", "Side by side"},
    {"TFORMMAIN.TOOLBUTTON_PREVIEWSIDEBYSIDE.HINT", "Before and after side by side"},
    // The options panel.
    {"TFORMMAIN.PROGRESSBAR.ACCESSIBLENAME", "Processing progress"},
    {"TFORMMAIN.LABEL_WIDTH.CAPTION", "Width:"},
    {"TFORMMAIN.LABEL_HEIGHT.CAPTION", "Height:"},
    {"TFORMMAIN.LABEL_FIT.CAPTION", "Fitting method:"},
    {"TFORMMAIN.SPEEDBUTTON_FITTINGMETHODSHELP.HINT", "Help on the fitting methods"},
    {"TFORMMAIN.SPEEDBUTTON_FORMATWARNING.HINT", "Limitations of the selected format"},
    {"TFORMMAIN.LABEL_OUTPUTFORMAT.CAPTION", "Output format:"},
    {"TFORMMAIN.LABEL_JPEGQUALITY.CAPTION", "JPEG Quality:"},
    {"TFORMMAIN.LABEL_BACKGROUNDCOLOR.CAPTION", "Background color:"},
    {"TFORMMAIN.LABEL_OUTPUTFILEPATTERN.CAPTION", "Output filename pattern:"},
    {"TFORMMAIN.SPEEDBUTTON_INSERTTAG.HINT", "Insert tag"},
    {"TFORMMAIN.SPEEDBUTTON_SELECTFOLDER.HINT", "Select a folder"},
    // The Format options dialog.
    {"TFORMFORMATOPTIONS.CAPTION", "Format options"},
    {"TFORMFORMATOPTIONS.GROUPBOX_JPEG.CAPTION", "JPEG"},
    {"TFORMFORMATOPTIONS.LABEL_JPEGPROGRESSIVE.CAPTION", "&Progressive JPEG:"},
    {"TFORMFORMATOPTIONS.PROGRESSIVE_SOURCE", "As the source"},
    {"TFORMFORMATOPTIONS.PROGRESSIVE_ALWAYS", "Always"},
    {"TFORMFORMATOPTIONS.PROGRESSIVE_NEVER", "Never"},
    {"TFORMFORMATOPTIONS.LABEL_JPEGSUBSAMPLING.CAPTION", "&Colour detail:"},
    {"TFORMFORMATOPTIONS.SUBSAMPLING_420", "4:2:0 (smaller files)"},
    {"TFORMFORMATOPTIONS.SUBSAMPLING_444", "4:4:4 (sharp colour edges)"},
    {"TFORMFORMATOPTIONS.GROUPBOX_LOSSLESS.CAPTION", "Lossless formats"},
    {"TFORMFORMATOPTIONS.LABEL_PNGCOMPRESSION.CAPTION", "P&NG compression:"},
    {"TFORMFORMATOPTIONS.PNGCOMPRESSION_FAST", "Fast"},
    {"TFORMFORMATOPTIONS.PNGCOMPRESSION_SMALL", "Small (slower, same pixels)"},
    {"TFORMFORMATOPTIONS.LABEL_TIFFCOMPRESSION.CAPTION", "&TIFF compression:"},
    {"TFORMFORMATOPTIONS.TIFFCOMPRESSION_NONE", "Uncompressed"},
    {"TFORMFORMATOPTIONS.TIFFCOMPRESSION_LZW", "LZW"},
    {"TFORMFORMATOPTIONS.TIFFCOMPRESSION_DEFLATE", "Deflate"},
    {"TFORMFORMATOPTIONS.CHECKBOX_WEBPLOSSLESS.CAPTION", "&Lossless WebP and JPEG XL"},
    {"TFORMFORMATOPTIONS.GROUPBOX_MAXFILESIZE.CAPTION", "Size limit"},
    {"TFORMFORMATOPTIONS.LABEL_MAXFILESIZE.CAPTION", "&Maximum file size:"},
    {"TFORMFORMATOPTIONS.EDIT_MAXFILESIZE.PLACEHOLDER", "No maximum"},
    {"TFORMFORMATOPTIONS.EDIT_MAXFILESIZE.HINT",
     "Such as 200K or 1.5M; empty or 0 for none. JPEG, WebP, AVIF, HEIF and JPEG XL files take the highest "
     "quality that fits; a picture that does not fit is made smaller."},
    {"TFORMFORMATOPTIONS.LABEL_MAXFILESIZEERROR.CAPTION", "Not a size: write 200K, 1.5M, or 0 for none."},
};

}  // namespace

// Returns the first row and sets count to the number of rows, so valid indexes run from 0 to count
// - 1. The rows are static and constant: the pointer stays good for the whole program, and the
// caller neither frees nor changes them. The texts are the English ones with their mnemonics still
// in place; translation happens only in FormMainText.
const TWindowTextEntry* FormMainTextTable(int& count) {
  // The size comes from the array itself, so a row can be added or removed without a number to
  // keep in step. This needs the array's type, which the returned pointer no longer carries; hence
  // the separate count.
  count = static_cast<int>(std::size(Table));
  return Table;
}

// Asked for "TFORMMAIN.MI_PRESETS.CAPTION", it finds the row with "&Presets", passes both strings
// to TranslateWindowText and returns the result as a QString, with any "&" left for the menu or
// button to interpret. The identifier must not be null, because strcmp reads it at once. No result
// is kept here: each call asks for the translation anew, and a text already set on a widget does
// not change by itself, so the caller has to fetch and set it again.
QString FormMainText(const char* identifier) {
  // A plain scan from the top, comparing characters and not pointers, so an identifier built at
  // run time is found as well as a literal. The case counts: "TFormMain.Caption" does not match
  // "TFORMMAIN.CAPTION".
  for (const TWindowTextEntry& entry : Table)
    if (std::strcmp(entry.Identifier, identifier) == 0)
      return QString::fromStdString(TranslateWindowText(entry.Identifier, entry.English));
  // An identifier without a row comes back as its own text. A misspelt one therefore shows up in
  // the window as something like "TFORMMAIN.MI_PRESET.CAPTION", rather than as an empty label or
  // an exception, and callers get no other sign that the lookup failed.
  return QString::fromUtf8(identifier);
}

}  // namespace vantrel
