/*
 * Holds the translator and the recorder shared by the whole process and passes window texts
 * through both. TranslateWindowText first notes the English text if recording is on, then lets the
 * installed translator replace it.
 */
#include "localization/Translator.h"

#include <unordered_set>

#include "localization/WindowText.h"

namespace vantrel {

namespace {

std::unique_ptr<TTranslator>& InstalledTranslator() {
  static std::unique_ptr<TTranslator> translator;
  return translator;
}

struct TRecorder {
  bool Active = false;
  std::vector<std::pair<std::string, std::string>> Texts;
  std::unordered_set<std::string> Seen;
};

TRecorder& Recorder() {
  static TRecorder recorder;
  return recorder;
}

}  // namespace

void TTranslator::TranslateProperty(const std::string& identifier, std::string& text) const {
  // Without an identifier the text stays English; the catalogue is not searched by msgid.
  if (!Catalogue || identifier.empty()) return;
  std::string translated = Catalogue->Translate(identifier, text);
  if (!translated.empty()) text = std::move(translated);
}

TTranslator* Translator() {
  return InstalledTranslator().get();
}

// The old translator is destroyed here, so a pointer obtained earlier from Translator() must not
// be used afterwards.
void SetTranslator(std::unique_ptr<TTranslator> translator) {
  InstalledTranslator() = std::move(translator);
}

void StartRecordingWindowTexts() {
  TRecorder& recorder = Recorder();
  recorder.Texts.clear();
  recorder.Seen.clear();
  recorder.Active = true;
}

std::vector<std::pair<std::string, std::string>> StopRecordingWindowTexts() {
  TRecorder& recorder = Recorder();
  recorder.Active = false;
  recorder.Seen.clear();
  return std::move(recorder.Texts);
}

std::string TranslateWindowText(const std::string& identifier, const std::string& english) {
  TRecorder& recorder = Recorder();
  // The insert comes last so that Seen grows only while recording. Upper-casing makes spellings
  // that differ in case count as one; the first is kept.
  if (recorder.Active && !identifier.empty() && recorder.Seen.insert(UpperCaseAscii(identifier)).second)
    recorder.Texts.emplace_back(identifier, english);
  std::string text = english;
  if (TTranslator* translator = Translator()) translator->TranslateProperty(identifier, text);
  return text;
}

}  // namespace vantrel
