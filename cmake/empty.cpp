// A library whose directories hold no sources yet still needs one object.
namespace hfks_empty_library {}
