/*
 * Rethrows a captured exception and answers by which handler catches it: the listed kinds, and
 * types derived from them, are ordinary, while everything else means a crash.
 */
#include "core/errors.h"

#include <filesystem>

namespace core {

bool is_ordinary(const std::exception_ptr& e) noexcept {
  try {
    std::rethrow_exception(e);
  } catch (const CommandError&) {
    return true;
  } catch (const ShellError&) {
    return true;
  } catch (const IoError&) {
    return true;
  } catch (const SqliteError&) {
    return true;
  } catch (const PoisonedLock&) {
    return true;
  } catch (const std::filesystem::filesystem_error&) {
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace core
