import { bootstrap } from "./bootstrap";
import { currentWindowLabel } from "./host/bridge";
import { debugLogToBackend } from "./host/commands";
import { startWindowLogging } from "./lib/logger";

startWindowLogging(currentWindowLabel(), debugLogToBackend);
void bootstrap();
