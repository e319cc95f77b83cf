#include "ui/FormMainTexts.h"

#include <cstring>
#include <iterator>

#include "localization/WindowText.h"

namespace vantrel {

namespace {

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
    // Category Images.
    {"TFORMMAIN.ACTIONOPENSELECTED.CAPTION", "&Open"},
    {"TFORMMAIN.ACTIONOPENCONTAININGFOLDER.CAPTION", "Open containing &folder"},
    {"TFORMMAIN.ACTIONEXPORTPATHSTOCLIPBOARD.CAPTION", "&Export paths to clipboard"},
    {"TFORMMAIN.ACTIONREMOVESELECTED.CAPTION", "&Remove"},
    {"TFORMMAIN.ACTIONREMOVEALL.CAPTION", "Remove &all"},
    {"TFORMMAIN.ACTIONREMOVESUCCESSFUL.CAPTION", "Remove &successful"},
    // Category Help.
    {"TFORMMAIN.ACTIONHELP.CAPTION", "&Help (online)"},
    {"TFORMMAIN.ACTIONFORUM.CAPTION", "&Forum (online)"},
    {"TFORMMAIN.ACTIONHISTORY.CAPTION", "&Version History"},
    {"TFORMMAIN.ACTIONABOUT.CAPTION", "&About"},
    // The main menu.
    {"TFORMMAIN.MI_FILE.CAPTION", "&File"},
    {"TFORMMAIN.MI_OPTIONS.CAPTION", "&Options"},
    {"TFORMMAIN.MI_LANGUAGE.CAPTION", "&Language"},
    {"TFORMMAIN.MI_HELP.CAPTION", "&Help"},
    // The image list.
    {"TFORMMAIN.LV_FILES.ACCESSIBLENAME", "Images to process"},
    {"TFORMMAIN.LABEL_DRAGANDDROP.CAPTION", "Drag and drop your files here"},
    {"TFORMMAIN.OPENDIALOG.TITLE", "Add files"},
    {"TFORMMAIN.SELECTDIRECTORYDIALOG.TITLE", "Select directory:"},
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
};

}  // namespace

const TWindowTextEntry* FormMainTextTable(int& count) {
  count = static_cast<int>(std::size(Table));
  return Table;
}

QString FormMainText(const char* identifier) {
  for (const TWindowTextEntry& entry : Table)
    if (std::strcmp(entry.Identifier, identifier) == 0)
      return QString::fromStdString(TranslateWindowText(entry.Identifier, entry.English));
  return QString::fromUtf8(identifier);
}

}  // namespace vantrel
