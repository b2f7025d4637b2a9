// Every test file starts with the translation library set up in English, as a window does.
import { initTranslations } from "./features/localization/i18n";

initTranslations();
