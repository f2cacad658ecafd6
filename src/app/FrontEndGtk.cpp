#include "FrontEndGtk.h"

#include <gtk/gtk.h>

#include <chrono>
#include <cmath>
#include <string>
#include <utility>

#include "FrontEndCommon.h"
#include "Unit1.h"
#include "platform/PassTime.h"

namespace {

// The system's text scaling as a factor of 96 dots per inch.
double TextScale() {
  gint xftDpi = -1;
  g_object_get(gtk_settings_get_default(), "gtk-xft-dpi", &xftDpi, nullptr);
  return xftDpi > 0 ? xftDpi / 1024.0 / 96.0 : 1.0;
}

// Tahoma with a character height of 13 pixels at 96 dpi, given in points so that GTK scales it
// with the text scaling; buttons lose the theme's padding so that they fit their 75 x 25.
std::string FormCss() {
  const double points = TForm1::FontHeight * 72.0 / 96.0;
  return "#Form1, #Form1 label, #Form1 button { font-family: \"" + StringToUtf8(TForm1::FontName) +
         "\", sans-serif; font-size: " + std::to_string(points) +
         "pt; }\n#Form1 button { padding: 0 4px; min-height: 0; min-width: 0; }\n";
}

void Place(GtkWidget* Fixed, GtkWidget* Control, const TControlSpec& Layout, double Scale) {
  const auto px = [Scale](int Value) { return static_cast<int>(std::lround(Value * Scale)); };
  gtk_widget_set_size_request(Control, px(Layout.Width), px(Layout.Height));
  gtk_fixed_put(GTK_FIXED(Fixed), Control, px(Layout.Left), px(Layout.Top));
}

}  // namespace

bool TFrontEndGtk::Open(int& argc, char**& argv) {
  return gtk_init_check(&argc, &argv);
}

TFrontEndGtk::TFrontEndGtk(String Title) : FTitle(std::move(Title)) {}

void TFrontEndGtk::ShowMessage(StringView Text) {
  ShowBox(Text, GTK_MESSAGE_OTHER);
}

void TFrontEndGtk::ShowErrorBox(StringView Text) {
  ShowBox(Text, GTK_MESSAGE_ERROR);
}

void TFrontEndGtk::CloseMainForm() {
  // The window goes when the running event handler has returned.
  FCloseRequested = true;
}

void TFrontEndGtk::ShowBox(StringView Text, int MessageType) {
  GtkWidget* dialog = gtk_message_dialog_new(
      FWindow ? GTK_WINDOW(FWindow) : nullptr,
      static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      static_cast<GtkMessageType>(MessageType), GTK_BUTTONS_OK, "%s", DisplayUtf8(Text).c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), StringToUtf8(FTitle).c_str());
  // GTK 3 draws no icon for a message type; an error box shows the error icon beside its text,
  // as on Windows, so that it is not taken for a plain message.
  if (MessageType == GTK_MESSAGE_ERROR) {
    GtkWidget* row =
        gtk_widget_get_parent(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog)));
    GtkWidget* icon = gtk_image_new_from_icon_name("dialog-error", GTK_ICON_SIZE_DIALOG);
    gtk_widget_set_valign(icon, GTK_ALIGN_START);
    gtk_box_pack_start(GTK_BOX(row), icon, FALSE, FALSE, 0);
    gtk_box_reorder_child(GTK_BOX(row), icon, 0);
    gtk_widget_show(icon);
  }
  if (!FWindow) gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

void TFrontEndGtk::Click() {
  // A click while a run waits (its waits keep the window answering) is the run's own to refuse;
  // only the outermost click closes the window.
  const bool nested = std::exchange(FRunning, true);
  Application::HandleEvent([this] { FForm->btnExecClick(nullptr); });
  FRunning = nested;
  if (!nested && FCloseRequested && FWindow) gtk_widget_destroy(FWindow);
}

// Lets `Time` pass with the window answering: its events are handled meanwhile.
void TFrontEndGtk::PassTimeAnswering(std::chrono::milliseconds Time) {
  bool passed = false;
  g_timeout_add(
      static_cast<guint>(Time.count()),
      +[](gpointer Flag) -> gboolean {
        *static_cast<bool*>(Flag) = true;
        return G_SOURCE_REMOVE;
      },
      &passed);
  while (!passed) g_main_context_iteration(nullptr, TRUE);
}

void TFrontEndGtk::Run(TForm1& Form) {
  FForm = &Form;
  const double scale = TextScale();

  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, FormCss().c_str(), -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);

  FWindow = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_set_name(FWindow, "Form1");
  gtk_window_set_title(GTK_WINDOW(FWindow), StringToUtf8(TForm1::Caption).c_str());
  gtk_window_set_default_size(GTK_WINDOW(FWindow),
                              static_cast<int>(std::lround(TForm1::ClientWidth * scale)),
                              static_cast<int>(std::lround(TForm1::ClientHeight * scale)));
  // The window stays while a run goes on, which needs it for its boxes; a close asked for
  // meanwhile comes when the run ends.
  g_signal_connect(FWindow, "delete-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                     auto* frontEnd = static_cast<TFrontEndGtk*>(self);
                     if (!frontEnd->FRunning) return FALSE;
                     frontEnd->FCloseRequested = true;
                     return TRUE;
                   }),
                   this);
  g_signal_connect(FWindow, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     static_cast<TFrontEndGtk*>(self)->FWindow = nullptr;
                     gtk_main_quit();
                   }),
                   this);

  GtkWidget* fixed = gtk_fixed_new();
  gtk_container_add(GTK_CONTAINER(FWindow), fixed);

  GtkWidget* label = gtk_label_new(StringToUtf8(TForm1::Label1.Caption).c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0.0F);
  gtk_label_set_yalign(GTK_LABEL(label), 0.0F);
  Place(fixed, label, TForm1::Label1, scale);

  GtkWidget* button = gtk_button_new_with_label(StringToUtf8(TForm1::btnExec.Caption).c_str());
  Place(fixed, button, TForm1::btnExec, scale);
  g_signal_connect(button, "clicked", G_CALLBACK(+[](GtkButton*, gpointer self) {
                     static_cast<TFrontEndGtk*>(self)->Click();
                   }),
                   this);

  gtk_widget_show_all(FWindow);
  // The button is the first and only stop in the tab order.
  gtk_widget_grab_focus(button);
  // A run's waits for another program keep the window answering.
  platform::SetPassTime(&TFrontEndGtk::PassTimeAnswering);
  gtk_main();
  platform::SetPassTime({});
  FForm = nullptr;
}
