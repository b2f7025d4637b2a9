import { bootstrap } from "./bootstrap";
import { currentWindowLabel } from "./host/bridge";
import { startWindowLogging } from "./lib/logger";

startWindowLogging(currentWindowLabel());
void bootstrap();
