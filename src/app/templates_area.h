#pragma once
// The Templates area of App: the Cloud and local Template lists, the two template job slots, the
// selection and editor flags of the Templates page, and the preview cards' cache.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/channels.h"
#include "base/json_box.h"
#include "cloud/api.h"
#include "templates/template_edit.h"
#include "templates/template_preview.h"
#include "templates/template_sync.h"
#include "views/templates_page.h"

namespace app {

// What the cloud templates job is asked to do.
struct CloudRefresh {};
struct CloudDownload {
  std::vector<std::string> ids;
};
struct CloudUploadPending {};
struct CloudSyncAll {};
struct CloudPrepareEvent {
  json_box::JsonBox event;
};
using CloudTemplatesRequest =
    std::variant<CloudRefresh, CloudDownload, CloudUploadPending, CloudSyncAll, CloudPrepareEvent>;

struct CloudTemplatesSuccess {
  std::vector<nlohmann::json> cloud_templates;
  std::string status;
  std::optional<template_sync::BoothPreparation> prepared_event;  // PrepareEvent only
};

// The cloud templates job's message: the client always comes back.
struct CloudTemplatesOutcome {
  std::string account_id;
  api::ApiClient client;
  std::expected<CloudTemplatesSuccess, template_sync::TemplateError> result;
};

// What the template work job is asked to do.
struct WorkCreateBlank {
  std::string name;
  std::uint32_t width = 0, height = 0;
};
struct WorkDuplicate {
  std::string template_id, new_name;
};
struct WorkRename {
  std::string template_id, new_name;
};
struct WorkImport {
  std::filesystem::path path;
};
struct WorkExport {
  std::string template_id;
  std::filesystem::path path;
};
struct WorkDelete {
  std::string template_id;
};
struct WorkSaveLayout {
  std::string template_id;
  json_box::JsonBox document;
  std::map<std::string, std::vector<std::uint8_t>, std::less<>> new_assets;
};
using TemplateWorkRequest =
    std::variant<WorkCreateBlank, WorkDuplicate, WorkRename, WorkImport, WorkExport, WorkDelete, WorkSaveLayout>;

struct TemplateWorkSuccess {
  std::string status;
  // none: leave the selection; "": clear it; an id: select and open it.
  std::optional<std::string> selection;
};
struct TemplateWorkOutcome {
  std::string account_id;
  WorkerResult<TemplateWorkSuccess> result;
};

struct TemplatesArea {
  // Out of line (app/app.cpp), where the JSON of the Template lists is a complete type.
  TemplatesArea();
  TemplatesArea(TemplatesArea&&) noexcept;
  TemplatesArea& operator=(TemplatesArea&&) noexcept;
  ~TemplatesArea();

  Slot<CloudTemplatesOutcome> cloud_templates_rx;
  Slot<TemplateWorkOutcome> template_work_rx;
  bool cloud_templates_started = false;  // a cloud templates job was started in this run

  std::vector<nlohmann::json> cloud_templates;
  std::vector<nlohmann::json> local_templates;  // LocalTemplateSummary objects
  std::string selected_template_id;
  std::string selected_template_name;

  // Templates page: the editor view flag and its dialogs.
  bool template_editor_open = false;
  bool unsaved_dialog_open = false;
  bool leave_after_save = false;
  bool new_template_dialog_open = false;
  views::templates_page::NewTemplateForm new_template;
  std::string pending_delete_id;

  templates::TemplatePreviewCache previews;

  // The open editing session of the selected Template, and the editor view's memory (its
  // textures outlive sessions; the rest follows the session's Template).
  std::optional<template_edit::TemplateEditor> editor;
  views::template_editor::EditorViewState editor_view;

  // The last Event the cloud templates job prepared for the booth (the booth starts from it).
  std::optional<template_sync::BoothPreparation> prepared_event;
};

}  // namespace app
