// Linked into a test client: the engine's mock camera and microphone stand in for real devices,
// which a virtual display has none of.
namespace virel::gtk {

bool use_mock_capture_devices() { return true; }

}  // namespace virel::gtk
