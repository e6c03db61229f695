#include "gtk/downloads_gtk.h"

#include <fcntl.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/policy/download_policy.h"
#include "core/policy/download_words.h"
#include "gtk/gobject_ptr.h"
#include "gtk/platform_gtk.h"  // desktop_language()

namespace virel::gtk {
namespace {

// A page that asks for more downloads than this at once has the rest cancelled.
constexpr std::size_t kMaxQuestions = 8;

enum Response { kSave = 1, kCancel, kOpenFolder };

std::filesystem::path current_download_folder() {
  const char* configured = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  return download_folder(configured != nullptr ? std::optional<std::filesystem::path>(configured) : std::nullopt,
                         g_get_home_dir());
}

bool path_taken(const std::filesystem::path& path) {
  GStatBuf status;
  return g_lstat(path.c_str(), &status) == 0;
}

class ViewDownloads;

// One download, from the engine's start to its end.
struct Job {
  GObjectPtr<WebKitDownload> download;
  ViewDownloads* view = nullptr;  // null once the web view is gone
  std::string suggested;          // the safe name
  std::filesystem::path folder;
  std::filesystem::path partial;  // set once writing
  std::string name;               // the final name, once complete
  bool failed = false;
};

// The downloads of one web view, owned by it (object data): the person's last input, the bar, and
// the downloads waiting for an answer.
class ViewDownloads {
 public:
  ViewDownloads(WebKitWebView* web_view, GtkWidget* bar)
      : web_view_(web_view), bar_(bar), language_(desktop_language()), buttons_(download_buttons(language_)) {
    label_ = gtk_label_new("");
    gtk_label_set_ellipsize(GTK_LABEL(label_), PANGO_ELLIPSIZE_MIDDLE);
    gtk_widget_set_hexpand(label_, TRUE);
    gtk_label_set_xalign(GTK_LABEL(label_), 0);
    gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(bar_))), label_);
    gtk_widget_show(label_);
    g_signal_connect(bar_, "response", G_CALLBACK(&ViewDownloads::on_response), this);
  }
  ~ViewDownloads() { detach(); }

  // The window is going: downloads under way go on without a bar, and those waiting for an answer
  // are cancelled.
  void detach() {
    if (bar_ == nullptr) return;
    g_signal_handlers_disconnect_by_data(bar_, this);
    bar_ = nullptr;
    for (Job* job : jobs_) job->view = nullptr;
    jobs_.clear();
    std::deque<Job*> questions = std::move(questions_);
    questions_.clear();
    for (Job* job : questions) webkit_download_cancel(job->download.get());
  }
  ViewDownloads(const ViewDownloads&) = delete;
  ViewDownloads& operator=(const ViewDownloads&) = delete;

  void input() {
    last_input_us_ = g_get_monotonic_time();
    downloads_since_input_ = 0;
  }

  void adopt(Job* job) {
    if (bar_ == nullptr) return;  // a download of a closed window is cancelled when it asks where to go
    job->view = this;
    jobs_.insert(job);
  }
  // A download that ended, perhaps while its question was shown.
  void forget(Job* job) {
    jobs_.erase(job);
    const bool was_shown = !questions_.empty() && questions_.front() == job;
    std::erase(questions_, job);
    if (!was_shown || bar_ == nullptr) return;
    if (questions_.empty()) {
      gtk_widget_hide(bar_);
    } else {
      show_question();
    }
  }

  // Writes at once, or asks first.
  void decide(Job* job) {
    const std::optional<double> since =
        last_input_us_ ? std::optional<double>((g_get_monotonic_time() - *last_input_us_) / 1e6) : std::nullopt;
    const bool ask = download_needs_answer(since, downloads_since_input_);
    ++downloads_since_input_;
    if (!ask) return start(job);
    if (questions_.size() >= kMaxQuestions) return webkit_download_cancel(job->download.get());
    questions_.push_back(job);
    if (questions_.size() == 1) show_question();
  }

  void show_progress(const Job& job) {
    const guint64 received = webkit_download_get_received_data_length(job.download.get());
    GCharPtr size{g_format_size(received)};
    show(download_progress(language_, job.suggested, size.get()), GTK_MESSAGE_INFO, {}, false);
  }
  void show_saved(const Job& job) {
    folder_ = job.folder;
    show(download_done(language_, job.name), GTK_MESSAGE_INFO, {{buttons_.open_folder.c_str(), kOpenFolder}}, true);
  }
  void show_failed(const Job& job, const std::string& reason) {
    show(download_failed(language_, job.suggested, reason), GTK_MESSAGE_ERROR, {}, true);
  }

  static void start(Job* job);

 private:
  struct Button {
    const char* label;
    int response;
  };

  std::string site() const {
    const char* uri = webkit_web_view_get_uri(web_view_);
    return download_site(uri != nullptr ? uri : "");
  }

  void show_question() {
    if (questions_.empty()) return;
    show(download_question(language_, site(), questions_.front()->suggested), GTK_MESSAGE_QUESTION,
         {{buttons_.cancel.c_str(), kCancel}, {buttons_.save.c_str(), kSave}}, false);
  }

  void show(const std::string& message, GtkMessageType type, std::vector<Button> buttons, bool closable) {
    // While a question waits, nothing else takes its place.
    if (bar_ == nullptr || (!questions_.empty() && type != GTK_MESSAGE_QUESTION)) return;
    GtkWidget* actions = gtk_info_bar_get_action_area(GTK_INFO_BAR(bar_));
    GList* children = gtk_container_get_children(GTK_CONTAINER(actions));
    for (GList* child = children; child != nullptr; child = child->next) gtk_widget_destroy(GTK_WIDGET(child->data));
    g_list_free(children);
    for (const Button& button : buttons) gtk_info_bar_add_button(GTK_INFO_BAR(bar_), button.label, button.response);
    gtk_info_bar_set_show_close_button(GTK_INFO_BAR(bar_), closable);
    gtk_info_bar_set_message_type(GTK_INFO_BAR(bar_), type);
    gtk_label_set_text(GTK_LABEL(label_), message.c_str());
    gtk_widget_show(bar_);
  }

  static void on_response(GtkInfoBar* bar, gint response, gpointer self) {
    auto* downloads = static_cast<ViewDownloads*>(self);
    if (response == kOpenFolder) {
      GCharPtr uri{g_filename_to_uri(downloads->folder_.c_str(), nullptr, nullptr)};
      if (uri) g_app_info_launch_default_for_uri(uri.get(), nullptr, nullptr);
    }
    if ((response == kSave || response == kCancel) && !downloads->questions_.empty()) {
      Job* job = downloads->questions_.front();
      downloads->questions_.pop_front();
      if (response == kSave) {
        start(job);
      } else {
        webkit_download_cancel(job->download.get());
      }
      if (!downloads->questions_.empty()) return downloads->show_question();
    }
    gtk_widget_hide(GTK_WIDGET(bar));
  }

  WebKitWebView* web_view_;
  GtkWidget* bar_;
  GtkWidget* label_ = nullptr;
  Language language_;
  DownloadButtons buttons_;
  std::optional<gint64> last_input_us_;
  unsigned downloads_since_input_ = 0;
  std::set<Job*> jobs_;
  std::deque<Job*> questions_;
  std::filesystem::path folder_;
};

// Claims a free name in the folder by creating its partial file, so that two downloads of one name
// never write the same file.
std::optional<std::filesystem::path> claim_partial(const std::filesystem::path& folder, const std::string& name,
                                                   std::string& claimed) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    claimed = unique_download_name(name, [&](std::string_view candidate) {
      const std::string text(candidate);
      return path_taken(folder / text) || path_taken(folder / (text + std::string(kPartialSuffix)));
    });
    const std::filesystem::path partial = folder / (claimed + std::string(kPartialSuffix));
    const int fd = g_open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      close(fd);
      return partial;
    }
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

void ViewDownloads::start(Job* job) {
  job->folder = current_download_folder();
  if (g_mkdir_with_parents(job->folder.c_str(), 0755) != 0) {
    const int error = errno;
    if (job->view) job->view->show_failed(*job, std::strerror(error));
    return webkit_download_cancel(job->download.get());
  }
  std::string claimed;
  const auto partial = claim_partial(job->folder, job->suggested, claimed);
  if (!partial) {
    const int error = errno;
    if (job->view) job->view->show_failed(*job, std::strerror(error));
    return webkit_download_cancel(job->download.get());
  }
  job->partial = *partial;
  job->name = claimed;
  GCharPtr uri{g_filename_to_uri(partial->c_str(), nullptr, nullptr)};
  webkit_download_set_allow_overwrite(job->download.get(), TRUE);  // the claimed, empty partial file
  webkit_download_set_destination(job->download.get(), uri.get());
  if (job->view) job->view->show_progress(*job);
}

// The complete file gets its name without replacing any file that appeared meanwhile, and loses
// any executable bit.
bool give_final_name(Job& job) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path final_path = job.folder / job.name;
    if (link(job.partial.c_str(), final_path.c_str()) == 0) {
      g_unlink(job.partial.c_str());
      GStatBuf status;
      if (g_stat(final_path.c_str(), &status) == 0) g_chmod(final_path.c_str(), status.st_mode & 0666);
      return true;
    }
    if (errno != EEXIST) return false;
    job.name = unique_download_name(job.name, [&](std::string_view candidate) {
      return path_taken(job.folder / std::string(candidate));
    });
  }
  return false;
}

gboolean on_decide_destination(WebKitDownload*, gchar* suggested, gpointer data) {
  auto* job = static_cast<Job*>(data);
  job->suggested = download_file_name(suggested != nullptr ? suggested : "");
  if (job->view == nullptr) {
    webkit_download_cancel(job->download.get());
  } else {
    job->view->decide(job);
  }
  return TRUE;
}

void on_received_data(WebKitDownload*, guint64, gpointer data) {
  auto* job = static_cast<Job*>(data);
  if (job->view) job->view->show_progress(*job);
}

void on_failed(WebKitDownload*, GError* error, gpointer data) {
  auto* job = static_cast<Job*>(data);
  job->failed = true;
  if (!job->partial.empty()) g_unlink(job->partial.c_str());
  const bool cancelled = g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER);
  if (job->view && !cancelled) job->view->show_failed(*job, error->message);
}

// The last signal of every download, after a failure too.
void on_finished(WebKitDownload* download, gpointer data) {
  auto* job = static_cast<Job*>(data);
  g_signal_handlers_disconnect_by_data(download, job);
  if (!job->failed && !job->partial.empty()) {
    if (give_final_name(*job)) {
      if (job->view) job->view->show_saved(*job);
    } else {
      const int error = errno;
      g_unlink(job->partial.c_str());
      if (job->view) job->view->show_failed(*job, std::strerror(error));
    }
  }
  if (job->view) job->view->forget(job);
  delete job;
}

constexpr const char* kDownloadsKey = "virel-downloads";

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  WebKitWebView* web_view = webkit_download_get_web_view(download);
  auto* view = web_view != nullptr ? static_cast<ViewDownloads*>(g_object_get_data(G_OBJECT(web_view), kDownloadsKey))
                                   : nullptr;
  auto* job = new Job;
  job->download.reset(WEBKIT_DOWNLOAD(g_object_ref(download)));
  if (view != nullptr) view->adopt(job);
  g_signal_connect(download, "decide-destination", G_CALLBACK(&on_decide_destination), job);
  g_signal_connect(download, "received-data", G_CALLBACK(&on_received_data), job);
  g_signal_connect(download, "failed", G_CALLBACK(&on_failed), job);
  g_signal_connect(download, "finished", G_CALLBACK(&on_finished), job);
}

gboolean on_input(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<ViewDownloads*>(data)->input();
  return FALSE;
}

// The web view goes into an overlay with the bar at its bottom edge.
GtkWidget* overlay_bar(WebKitWebView* web_view, GtkWindow* window) {
  GtkWidget* view = GTK_WIDGET(web_view);
  g_object_ref(view);
  gtk_container_remove(GTK_CONTAINER(window), view);
  GtkWidget* overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay), view);
  g_object_unref(view);
  GtkWidget* bar = gtk_info_bar_new();
  gtk_widget_set_valign(bar, GTK_ALIGN_END);
  gtk_widget_set_no_show_all(bar, TRUE);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), bar);
  gtk_container_add(GTK_CONTAINER(window), overlay);
  gtk_widget_show(overlay);
  return bar;
}

}  // namespace

void connect_downloads(WebKitWebView* web_view, GtkWindow* window) {
  GtkWidget* bar = overlay_bar(web_view, window);
  auto* downloads = new ViewDownloads(web_view, bar);
  g_object_set_data_full(G_OBJECT(web_view), kDownloadsKey, downloads,
                         [](gpointer data) { delete static_cast<ViewDownloads*>(data); });
  g_signal_connect(web_view, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     static_cast<ViewDownloads*>(data)->detach();
                   }),
                   downloads);
  g_signal_connect(web_view, "button-press-event", G_CALLBACK(&on_input), downloads);
  g_signal_connect(web_view, "key-press-event", G_CALLBACK(&on_input), downloads);
  // One connection per web context, which every view of a profile shares.
  WebKitWebContext* context = webkit_web_view_get_context(web_view);
  if (g_object_get_data(G_OBJECT(context), kDownloadsKey) == nullptr) {
    g_object_set_data(G_OBJECT(context), kDownloadsKey, GINT_TO_POINTER(1));
    g_signal_connect(context, "download-started", G_CALLBACK(&on_download_started), nullptr);
  }
}

}  // namespace virel::gtk
